// "mrz_wrdgen_docnumber": the document number against the patterns of its
// MRZ type and issuer, with its check digit.

#include <stdexcept>

#include "common/utf_conversions.h"
#include "mrz/internal/wrdgen_frame.h"
#include "mrz/mrz_lines.h"
#include "mrz/mrz_variant_choice.h"
#include "mrz/mrz_wrdgen_patterns.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_wrdgen_docnumber";
// Russian visas carry no issuing state of their own in the field the
// patterns are keyed by.
constexpr char kRussianVisaType[] = "mrz.rus.visa";
constexpr std::uint16_t kLetterO = 'O';
constexpr std::uint16_t kDigitZero = '0';

bool NoCheckDigit(std::int32_t code) { return code == '$' || code == '<'; }

// Where the pattern wants a digit and the best reading is the letter O, the
// cell reads the digit 0, taking over the confidence of a '0' variant it may
// have.
void ReadLetterOAsZero(OcrString& value, const std::wstring& pattern) {
  for (std::size_t i = 0; i < value.cells.size() && i < pattern.size(); ++i) {
    std::vector<OcrVariant>& variants = value.cells[i].variants;
    if (pattern[i] != L'#' || variants.empty() || variants.front().value != kLetterO) continue;
    for (std::size_t j = 1; j < variants.size(); ++j) {
      if (variants[j].value == kDigitZero) {
        variants.front().confidence += variants[j].confidence;
        variants.erase(variants.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      }
    }
    variants.front().value = kDigitZero;
  }
}

}  // namespace

bool MatchDocNumPattern(const DocNumPattern& pattern, const std::int32_t* codes, int n) {
  if (n < 0 || static_cast<std::size_t>(n) > pattern.pattern.size()) return false;
  if (pattern.letter_O_forbidden) {
    for (int i = 0; i < n; ++i) {
      if (codes[i] == kLetterO) return false;
    }
  }
  for (int i = 0; i < n; ++i) {
    if (!MatchesWrdgenPattern(static_cast<std::int32_t>(pattern.pattern[static_cast<std::size_t>(i)]), codes[i])) {
      return false;
    }
  }
  return true;
}

bool DocNumCandidateTest(const std::int32_t* codes, int len, void* context) {
  const auto& search = *static_cast<const DocNumSearchContext*>(context);
  const int length = search.length;
  if (len != length + 1) return false;
  const std::int32_t check_digit = codes[length];
  if (search.default_pattern != nullptr && MatchDocNumPattern(*search.default_pattern, codes, length) &&
      (NoCheckDigit(check_digit) || check_digit == '0')) {
    return true;
  }
  if (search.use_check_digit && !NoCheckDigit(check_digit) &&
      ComputeMrzCheckDigit(codes, length, false) != check_digit) {
    return false;
  }
  return search.pattern != nullptr && MatchDocNumPattern(*search.pattern, codes, length);
}

WrdgenDocNumPostprocessor::WrdgenDocNumPostprocessor(const yajl::Node& settings, const arch::FilePath&)
    : data_field_name_(settings.Child("data_field_name").AsString()) {
  with_cd_ = settings.Child("with_cd").AsBool();
  if (with_cd_) cd_field_name_ = settings.Child("cd_field_name").AsString();
  type_field_name_ = settings.Child("type_field_name").AsString();
  issuer_field_name_ = settings.Child("issuer_field_name").AsString();
  depth_ = internal::ReadWrdgenDepth(settings);
  substitution_weight_ = settings.Child("substitution_weight").AsDouble();
  rare_substitution_weight_ = settings.Child("rare_substitution_weight").AsDouble();

  const yajl::Node sets = settings.Child("dictionary_sets");
  std::vector<std::string> types;
  sets.GetKeys(types);
  for (std::size_t t = 0; t < types.size(); ++t) {
    const std::string& type = types[t];
    const yajl::Node entry = sets.At(t);
    const bool type_forbids_O = entry.Child("is_letter_O_forbidden").AsBool();
    const int length = entry.Child("lengthOfPattern").AsInt();
    if (type_lengths_.count(type) != 0) throw std::runtime_error("Mrz_type: " + type + " is already exists");
    type_lengths_[type] = length;
    const yajl::Node issuers = entry.Child("issuers");
    std::vector<std::string> codes;
    issuers.GetKeys(codes);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const std::string& issuer = codes[i];
      const yajl::Node issuer_entry = issuers.At(i);
      const bool forbids_O = issuer_entry.MaybeChild("isLetterOForbidden").AsBool(type_forbids_O);
      const yajl::Node patterns = issuer_entry.Child("patterns");
      std::vector<DocNumPattern> list;
      for (std::size_t p = 0; p < patterns.Length(); ++p) {
        const std::string text = patterns.At(p).AsString();
        const std::u32string characters = common::Utf8ToUtf32(text);
        // Counted both ways: a pattern is matched character by character
        // against a word of exactly `length` characters.
        if (text.size() != static_cast<std::size_t>(length) || characters.size() != text.size()) {
          throw std::runtime_error("Illegal size of pattern in " + type + ":" + issuer);
        }
        list.push_back(DocNumPattern{std::wstring(characters.begin(), characters.end()), forbids_O});
      }
      const std::string key = type + "_" + issuer;
      if (pattern_sets_.count(key) != 0) {
        throw std::runtime_error("Issuer: " + issuer + " in mrz_type: " + type + " is already exist");
      }
      pattern_sets_[key] = std::move(list);
    }
  }
  check_control_digit_ = settings.MaybeChild("check_control_digit").AsBool(true);
}

void WrdgenDocNumPostprocessor::Postprocess(OcrFieldCollection& fields,
                                            const std::map<std::string, std::string>& options) const {
  OcrField& field = internal::RequireField(fields, data_field_name_);
  const OcrField* check_digit_field = with_cd_ ? &internal::RequireField(fields, cd_field_name_) : nullptr;
  const OcrField& type_field = internal::RequireField(fields, type_field_name_);
  OcrString::SortVariantsByConfidence(field.value);
  OcrString check_digit = check_digit_field != nullptr ? check_digit_field->value : internal::SingleCharacter('<');
  OcrString::SortVariantsByConfidence(check_digit);

  const std::string type = OcrString::GetBestString(type_field.value);
  const bool use_check_digit = internal::UseCheckDigit(options, check_control_digit_);
  const std::string issuer = type == kRussianVisaType
                                 ? std::string("RUS")
                                 : OcrString::GetBestString(internal::RequireField(fields, issuer_field_name_).value);
  const auto length_entry = type_lengths_.find(type);
  if (length_entry == type_lengths_.end()) {
    throw std::runtime_error("Length of the field is not defined for pair: type " + type + " , issuer " + issuer);
  }
  const int length = length_entry->second;
  if (length < 0 || field.value.cells.size() != static_cast<std::size_t>(length)) {
    internal::AppendFailureEntry(field, kKey);
    return;
  }
  if (with_cd_ && check_digit.cells.size() != 1) check_digit = internal::SingleCharacter('$');
  const auto patterns = pattern_sets_.find(type + "_" + issuer);
  if (patterns == pattern_sets_.end() || patterns->second.empty()) return;

  DocNumSearchContext context;
  context.length = length;
  context.use_check_digit = use_check_digit;
  const auto defaults = pattern_sets_.find(type + "_");
  if (defaults != pattern_sets_.end() && !defaults->second.empty()) context.default_pattern = &defaults->second[0];

  double best_score = 0.0;
  std::vector<std::int32_t> best_chosen;
  OcrString best_value;
  for (const DocNumPattern& pattern : patterns->second) {
    context.pattern = &pattern;
    // With no issuer the pattern under test is the type's default too.
    if (issuer.empty()) context.default_pattern = &pattern;
    OcrString value = field.value;
    ReadLetterOAsZero(value, pattern.pattern);
    OcrString::SortVariantsByConfidence(value);
    const internal::WrdgenInput input({&value, &check_digit});
    std::vector<std::int32_t> chosen;
    if (!input.FindOne(&DocNumCandidateTest, &context, depth_, chosen)) continue;
    double score = 1.0;
    for (std::size_t i = 0; i < chosen.size(); ++i) score *= input.Confidence(i, chosen[i]);
    if (score > best_score) {
      best_score = score;
      best_chosen = std::move(chosen);
      best_value = std::move(value);
    }
  }
  if (best_score == 0.0) return;
  field.value = std::move(best_value);
  const auto mean = static_cast<float>(ApplyVariantChoice(field.value, best_chosen.data()));
  field.confidence.entries.emplace_back(kPostprocessorClassName, kKey, mean, mean);
}

std::unique_ptr<Postprocessor> WrdgenDocNumPostprocessor::Create(const yajl::Node& settings,
                                                                 const arch::FilePath& path) const {
  return std::make_unique<WrdgenDocNumPostprocessor>(settings, path);
}

}  // namespace qz::ocr
