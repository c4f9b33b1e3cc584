// "mrz_wrdgen_country": three-letter country codes against word lists.

#include <stdexcept>

#include "mrz/internal/wrdgen_frame.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_wrdgen_country";

// "XXA|XXB": three characters per piece, each byte one character (so bytes
// above 127 match no recognised character).
std::vector<std::wstring> ReadSessionCodes(const std::map<std::string, std::string>& options) {
  std::vector<std::wstring> codes;
  const auto found = options.find("MRZCountriesListAddition");
  if (found == options.end()) return codes;
  const std::string& value = found->second;
  std::wstring code;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '|') code.push_back(static_cast<wchar_t>(static_cast<signed char>(value[i])));
    if (value[i] == '|' || i + 1 == value.size()) {
      if (code.size() != 3) throw std::runtime_error("MRZ country code length in session option is not equal 3");
      codes.push_back(code);
      code.clear();
    }
  }
  return codes;
}

}  // namespace

bool IsSuitableCountryCode(const std::int32_t* codes, int length, void* context) {
  if (length != 3) return false;
  const auto& check = *static_cast<const CountryCheckContext*>(context);
  if (internal::ListHasPrefix(check.lists->main, codes, 3)) return true;
  if (internal::ListHasPrefix(check.session_codes, codes, 3)) return true;
  for (const WordList& list : check.lists->additional) {
    if (internal::ListHasPrefix(list, codes, 3)) return true;
  }
  return false;
}

WrdgenCountryPostprocessor::WrdgenCountryPostprocessor(const yajl::Node& settings, const arch::FilePath& path)
    : depth_(internal::ReadWrdgenDepth(settings)),
      substitution_weight_(settings.Child("substitution_weight").AsDouble()),
      rare_substitution_weight_(settings.Child("rare_substitution_weight").AsDouble()),
      lists_(internal::ReadWrdgenWordLists(settings, path)) {}

void WrdgenCountryPostprocessor::Postprocess(OcrFieldCollection& fields,
                                             const std::map<std::string, std::string>& options) const {
  CountryCheckContext context{&lists_, ReadSessionCodes(options)};
  for (auto& [name, field] : fields) {
    OcrString::SortVariantsByConfidence(field.value);
    if (field.value.cells.size() != 3) {
      // The call ends here: callers hand one field at a time.
      internal::AppendFailureEntry(field, kKey);
      return;
    }
    internal::CorrectField(field, &IsSuitableCountryCode, &context, depth_, kKey);
  }
}

std::unique_ptr<Postprocessor> WrdgenCountryPostprocessor::Create(const yajl::Node& settings,
                                                                  const arch::FilePath& path) const {
  return std::make_unique<WrdgenCountryPostprocessor>(settings, path);
}

}  // namespace qz::ocr
