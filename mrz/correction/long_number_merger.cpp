// "mrz_long_number_merger": a document number longer than its MRZ field
// continues in the optional data, as far as the character before the first
// filler there, which is its check digit; the number's own check-digit
// position then holds the filler.

#include <algorithm>

#include "mrz/internal/wrdgen_frame.h"
#include "mrz/mrz_lines.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_long_number_merger";

void StoreMerged(OcrFieldCollection& fields, const std::string& name, OcrString value, float confidence,
                 const std::map<std::string, std::string>& attributes) {
  OcrField field(std::move(value), ConfidenceInfo({ConfidenceEntry(kPostprocessorClassName, kKey, confidence,
                                                                   confidence)}),
                 true, false);
  field.attributes = attributes;
  fields[name] = std::move(field);
}

}  // namespace

MrzLongNumberMergerPostprocessor::MrzLongNumberMergerPostprocessor(const yajl::Node& settings,
                                                                   const arch::FilePath&)
    : number_field_name_(settings.Child("number_field_alias").AsString()),
      cd_field_name_(settings.Child("cd_number_field_alias").AsString()),
      optdata_field_name_(settings.Child("optdata_field_alias").AsString()) {}

void MrzLongNumberMergerPostprocessor::Postprocess(OcrFieldCollection& fields,
                                                   const std::map<std::string, std::string>&) const {
  const OcrField& number = internal::RequireField(fields, number_field_name_);
  const OcrField& check_digit = internal::RequireField(fields, cd_field_name_);
  const std::vector<std::uint16_t> check_text = OcrString::GetBestUtf16(check_digit.value);
  if (check_text.size() != 1 || check_text[0] != static_cast<std::uint16_t>(kMrzFiller)) return;
  const OcrField& optional_data = internal::RequireField(fields, optdata_field_name_);

  const std::vector<std::uint16_t> optional_text = OcrString::GetBestUtf16(optional_data.value);
  const auto k = static_cast<std::size_t>(
      std::find(optional_text.begin(), optional_text.end(), static_cast<std::uint16_t>(kMrzFiller)) -
      optional_text.begin());
  const float optional_confidence = optional_data.confidence.GetCumulativeConfidence();
  const float number_confidence = std::min(optional_confidence, number.confidence.GetCumulativeConfidence());
  const float check_confidence = std::min(optional_confidence, check_digit.confidence.GetCumulativeConfidence());

  OcrString merged = number.value;
  OcrString digit;
  if (k > 0) {
    merged.Append(OcrString::Substr(optional_data.value, 0, k - 1));
    digit = OcrString::Substr(optional_data.value, k - 1, 1);
  }
  // Copies first: storing may replace the fields they come from.
  const std::map<std::string, std::string> number_attributes = number.attributes;
  const std::map<std::string, std::string> check_attributes = check_digit.attributes;
  StoreMerged(fields, "formatted_mrz_number", std::move(merged), number_confidence, number_attributes);
  StoreMerged(fields, "formatted_mrz_cd_number", std::move(digit), check_confidence, check_attributes);
}

std::unique_ptr<Postprocessor> MrzLongNumberMergerPostprocessor::Create(const yajl::Node& settings,
                                                                        const arch::FilePath& path) const {
  return std::make_unique<MrzLongNumberMergerPostprocessor>(settings, path);
}

}  // namespace qz::ocr
