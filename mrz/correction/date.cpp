// "mrz_wrdgen_date": six-character MRZ dates with their check digit.

#include <array>
#include <utility>

#include "mrz/internal/wrdgen_frame.h"
#include "mrz/mrz_lines.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_wrdgen_date";
constexpr char kDayFirstType[] = "mrz.rus.visa";
// Reading a date in the other order exchanges its first and last pair; the
// permutation is its own inverse.
constexpr std::array<std::size_t, 6> kSwapped = {4, 5, 2, 3, 0, 1};

bool IsDigitOrFiller(std::int32_t code) { return (code >= '0' && code <= '9') || code == '<'; }
int ValueOf(std::int32_t code) { return code == '<' ? 0 : code - '0'; }

int DaysInMonth(int month, int two_digit_year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && two_digit_year % 4 == 0 ? 29 : kDays[month - 1];
}

// One reading of the date: the search's result over the six date cells and
// the check-digit cell, with the summed confidence of the chosen variants.
struct Hypothesis {
  int result = 0;
  std::vector<std::int32_t> chosen;
  double score = 0.0;
};

Hypothesis Search(const OcrString& date, const OcrString& check_digit, bool swapped, DateCheckContext& context,
                  int depth) {
  std::vector<const OcrCell*> cells;
  for (std::size_t i = 0; i < 6; ++i) cells.push_back(&date.cells[swapped ? kSwapped[i] : i]);
  cells.push_back(&check_digit.cells[0]);
  const internal::WrdgenInput input(cells);
  Hypothesis hypothesis;
  hypothesis.result = input.TryFindOne(&IsSuitableMrzDate, &context, depth, hypothesis.chosen);
  if (hypothesis.result == 1) {
    for (std::size_t i = 0; i < 6; ++i) hypothesis.score += input.Confidence(i, hypothesis.chosen[i]);
  }
  return hypothesis;
}

void SwapToYearFirst(OcrString& date) {
  std::swap(date.cells[0], date.cells[4]);
  std::swap(date.cells[1], date.cells[5]);
}

}  // namespace

bool IsSuitableMrzDate(const std::int32_t* codes, int length, void* context) {
  if (length != 7) return false;
  const auto& check = *static_cast<const DateCheckContext*>(context);
  for (int i = 0; i < 6; ++i) {
    if (!IsDigitOrFiller(codes[i])) return false;
  }
  if (check.use_check_digit && codes[6] != '$' && codes[6] != ComputeMrzCheckDigit(codes, 6, false)) return false;
  for (int i = 0; i < 6; i += 2) {
    if ((codes[i] == '<') != (codes[i + 1] == '<')) return false;
  }
  const int a = 10 * ValueOf(codes[0]) + ValueOf(codes[1]);
  const int month = 10 * ValueOf(codes[2]) + ValueOf(codes[3]);
  const int b = 10 * ValueOf(codes[4]) + ValueOf(codes[5]);
  const bool day_first = check.type == kDayFirstType;
  const int year = day_first ? b : a;
  const int day = day_first ? a : b;
  if (month > 12) return false;
  return day <= DaysInMonth(month == 0 ? 1 : month, year);
}

WrdgenDatePostprocessor::WrdgenDatePostprocessor(const yajl::Node& settings, const arch::FilePath&)
    : depth_(internal::ReadWrdgenDepth(settings)),
      substitution_weight_(settings.Child("substitution_weight").AsDouble()),
      date_field_name_(settings.Child("date_field_name").AsString()),
      cd_field_name_(settings.Child("cd_field_name").AsString()) {
  settings.Child("year_zero_delta").AsInt();
  check_control_digit_ = settings.MaybeChild("check_control_digit").AsBool(true);
  settings.Child("current_year").AsInt();
}

void WrdgenDatePostprocessor::Postprocess(OcrFieldCollection& fields,
                                          const std::map<std::string, std::string>& options) const {
  OcrField& date = internal::RequireField(fields, date_field_name_);
  OcrField check_digit_field = internal::RequireField(fields, cd_field_name_);
  OcrString::SortVariantsByConfidence(date.value);
  OcrString::SortVariantsByConfidence(check_digit_field.value);
  const OcrString check_digit =
      check_digit_field.value.cells.size() == 1 ? check_digit_field.value : internal::SingleCharacter('$');
  if (date.value.cells.size() != 6) {
    internal::AppendFailureEntry(date, kKey);
    return;
  }

  DateCheckContext context{OcrString::GetBestString(fields["__type__"].value),
                           internal::UseCheckDigit(options, check_control_digit_)};
  const bool day_first = context.type == kDayFirstType;
  // The issuer's own field is looked at only for documents written year
  // first; the Iranian ones are read both ways.
  Hypothesis swapped;
  const bool two_ways = !day_first && OcrString::GetBestString(fields["mrz_issuer"].value) == "IRN";
  if (two_ways) swapped = Search(date.value, check_digit, true, context, depth_);
  const Hypothesis plain = Search(date.value, check_digit, false, context, depth_);
  const bool use_swapped = two_ways && plain.score < swapped.score;
  const Hypothesis& chosen = use_swapped ? swapped : plain;
  if (chosen.result < 0) throw std::runtime_error("Failed to execute Wrdgen algorithm");

  OcrField formatted;
  if (chosen.result == 1) {
    std::vector<std::int32_t> indices(6);
    for (std::size_t i = 0; i < 6; ++i) indices[use_swapped ? kSwapped[i] : i] = chosen.chosen[i];
    internal::ApplyChosenWord(date, indices, kKey);
    formatted = OcrField(date.value, date.confidence, true, false);
    if (day_first || use_swapped) SwapToYearFirst(formatted.value);
  } else {
    internal::AppendFailureEntry(date, kKey);
    formatted = OcrField(date.value, ConfidenceInfo({ConfidenceEntry(kPostprocessorClassName, kKey, 0.0f, 0.0f)}),
                         true, false);
  }
  formatted.attributes = date.attributes;
  fields["formatted_" + date_field_name_] = std::move(formatted);
}

std::unique_ptr<Postprocessor> WrdgenDatePostprocessor::Create(const yajl::Node& settings,
                                                               const arch::FilePath& path) const {
  return std::make_unique<WrdgenDatePostprocessor>(settings, path);
}

}  // namespace qz::ocr
