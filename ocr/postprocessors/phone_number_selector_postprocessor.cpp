#include "ocr/postprocessors/phone_number_selector_postprocessor.h"

#include <cstdint>

namespace qz::ocr {

namespace {

// The best character at a position of a value, as a code unit; -1 for a cell
// without variants, which matches no digit.
std::int32_t CharAt(const OcrString& value, std::size_t position) {
  return internal::BestUnit(value.cells[position]);
}

bool IsLeadDigit(std::int32_t unit) { return unit == '7' || unit == '8' || unit == '9'; }
bool IsDemotedSecondDigit(std::int32_t unit) { return unit == '3' || unit == '4'; }

}  // namespace

PhoneNumberSelectorPostprocessor::PhoneNumberSelectorPostprocessor(const yajl::Node& settings,
                                                                   const arch::FilePath&)
    : settings_(internal::ReadSelectorSettings(settings, internal::SettingsOrder::kThresholdFirst)) {}

void PhoneNumberSelectorPostprocessor::Postprocess(OcrFieldCollection& fields,
                                                   const std::map<std::string, std::string>&) const {
  bool preferred_seen = false;
  bool demoted_seen = false;
  for (const auto& [name, field] : fields) {
    if (preferred_seen && demoted_seen) break;
    const OcrString& value = field.value;
    const std::size_t length = value.cells.size();
    if (length == 10 && CharAt(value, 0) == '9') preferred_seen = true;
    if (length != 11 || !IsLeadDigit(CharAt(value, 0))) continue;
    if (!preferred_seen && IsLeadDigit(CharAt(value, 1))) preferred_seen = true;
    if (!demoted_seen && IsDemotedSecondDigit(CharAt(value, 1))) demoted_seen = true;
  }

  internal::CandidateFilter is_candidate;
  if (preferred_seen && demoted_seen) {
    is_candidate = [](const std::string&, const OcrField& field) {
      const OcrString& value = field.value;
      return value.cells.size() != 11 || (IsLeadDigit(CharAt(value, 0)) && !IsDemotedSecondDigit(CharAt(value, 1)));
    };
  }
  const std::string chosen = internal::SelectField(fields, settings_.selection_method, is_candidate);
  if (chosen.empty()) return;
  internal::StoreSelectedField(fields, fields.at(chosen), settings_);
}

std::unique_ptr<Postprocessor> PhoneNumberSelectorPostprocessor::Create(const yajl::Node& settings,
                                                                        const arch::FilePath& path) const {
  return std::make_unique<PhoneNumberSelectorPostprocessor>(settings, path);
}

}  // namespace qz::ocr
