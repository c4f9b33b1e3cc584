// "mrz_wrdgen_optdata_rus_passport": the optional data of the Russian
// internal passport, corrected as one 14-character word: the last digit of
// the series, the date of issue YYMMDD, the issuing authority's code and the
// check digit over the thirteen before it.

#include <algorithm>

#include "mrz/internal/cells.h"
#include "mrz/internal/wrdgen_frame.h"
#include "mrz/mrz_lines.h"
#include "mrz/mrz_variant_choice.h"

namespace qz::ocr {

namespace {

constexpr char kKey[] = "mrz_wrdgen_optdata_rus_passport";
constexpr std::size_t kSeriesDigitCells = 1;
constexpr std::size_t kDateCells = 6;
constexpr std::size_t kAuthorityCells = 6;
constexpr int kWordLength = 14;

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, std::int64_t year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int ValueOf(std::int32_t code) { return code == '<' ? 0 : code - '0'; }

OcrCell MakeTextCell(std::uint16_t code) {
  OcrCell cell;
  cell.variants.push_back(OcrVariant{code, 1.0f, 0.0f});
  cell.confidence = 1.0f;
  return cell;
}

// {"Postprocessor", key, c, c} with c the lowest confidence of the fields.
ConfidenceInfo LowestOf(const std::vector<const OcrField*>& fields) {
  float lowest = 1.0f;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const float confidence = fields[i]->confidence.GetCumulativeConfidence();
    lowest = i == 0 ? confidence : std::min(lowest, confidence);
  }
  return ConfidenceInfo({ConfidenceEntry(kPostprocessorClassName, kKey, lowest, lowest)});
}

// Cells [from, from + count) of the string, as far as it has them.
void AppendCells(OcrString& to, const OcrString& from, std::size_t start, std::size_t count) {
  to.Append(OcrString::Substr(from, start, count));
}

// Outer fillers dropped, inner ones as spaces; each cell read by its most
// confident variant and copied as it is.
OcrString Readable(const OcrString& data) {
  const std::vector<std::uint16_t> best = OcrString::GetBestUtf16(data);
  std::size_t first = 0;
  while (first < best.size() && best[first] == internal::kFillerCode) ++first;
  std::size_t end = best.size();
  while (end > first && best[end - 1] == internal::kFillerCode) --end;
  OcrString readable;
  for (std::size_t n = first; n < end; ++n) {
    readable.cells.push_back(best[n] == internal::kFillerCode ? internal::MakeSpaceCell() : data.cells[n]);
  }
  return readable;
}

void Store(OcrFieldCollection& fields, const std::string& name, OcrString value, ConfidenceInfo confidence) {
  fields[name] = OcrField(std::move(value), std::move(confidence), true, false);
}

}  // namespace

bool OptDataCandidateTest(const std::int32_t* codes, int len, void* context) {
  if (len != kWordLength) return false;
  const auto& search = *static_cast<const OptDataSearchContext*>(context);
  if (search.use_check_digit && codes[13] != '$' && codes[13] != ComputeMrzCheckDigit(codes, 13, false)) {
    return false;
  }
  for (int i = 1; i <= 6; ++i) {
    if ((codes[i] < '0' || codes[i] > '9') && codes[i] != '<') return false;
  }
  for (int i = 1; i <= 6; i += 2) {
    if ((codes[i] == '<') != (codes[i + 1] == '<')) return false;
  }
  const int yy = 10 * ValueOf(codes[1]) + ValueOf(codes[2]);
  const int month = 10 * ValueOf(codes[3]) + ValueOf(codes[4]);
  const int day = 10 * ValueOf(codes[5]) + ValueOf(codes[6]);
  const OptDataIssueYears& years = *search.years;
  std::int64_t year = static_cast<std::int64_t>(years.current_year / 100) * 100 + yy;
  // The issue year lies in the hundred years up to the current one.
  if (static_cast<std::uint64_t>(years.window_start) <= static_cast<std::uint64_t>(yy)) year -= 100;
  if (month < 1 || month > 12) return false;
  return day <= DaysInMonth(month, year);
}

WrdgenOptDataRusPassportPostprocessor::WrdgenOptDataRusPassportPostprocessor(const yajl::Node& settings,
                                                                             const arch::FilePath&)
    : depth_(internal::ReadWrdgenDepth(settings)),
      substitution_weight_(settings.Child("substitution_weight").AsDouble()),
      rare_substitution_weight_(settings.Child("rare_substitution_weight").AsDouble()),
      series_digit_field_name_(settings.Child("last_series_digit_field_name").AsString()),
      issue_date_field_name_(settings.Child("issue_date_field_name").AsString()),
      authority_code_field_name_(settings.Child("authority_code_field_name").AsString()),
      cd_field_name_(settings.Child("cd_field_name").AsString()) {
  settings.Child("year_zero_delta").AsInt();
  check_control_digit_ = settings.MaybeChild("check_control_digit").AsBool(true);
  years_.current_year = settings.Child("current_year").AsInt();
  years_.window_start = static_cast<std::int64_t>(years_.current_year) - 99;
}

void WrdgenOptDataRusPassportPostprocessor::Postprocess(OcrFieldCollection& fields,
                                                        const std::map<std::string, std::string>& options) const {
  OcrField& series = internal::RequireField(fields, series_digit_field_name_);
  OcrField& date = internal::RequireField(fields, issue_date_field_name_);
  OcrField& authority = internal::RequireField(fields, authority_code_field_name_);
  OcrString check_digit = internal::RequireField(fields, cd_field_name_).value;
  OcrString::SortVariantsByConfidence(series.value);
  OcrString::SortVariantsByConfidence(date.value);
  OcrString::SortVariantsByConfidence(authority.value);
  OcrString::SortVariantsByConfidence(check_digit);

  bool sizes_fit = true;
  for (const auto& [field, cells] : {std::pair<OcrField*, std::size_t>{&series, kSeriesDigitCells},
                                     {&date, kDateCells},
                                     {&authority, kAuthorityCells}}) {
    if (field->value.cells.size() == cells) continue;
    internal::AppendFailureEntry(*field, kKey);
    sizes_fit = false;
  }
  if (check_digit.cells.size() != 1) check_digit = internal::SingleCharacter('$');
  if (!sizes_fit) return;

  OptDataSearchContext context{&years_, internal::UseCheckDigit(options, check_control_digit_)};
  const internal::WrdgenInput input({&series.value, &date.value, &authority.value, &check_digit});
  std::vector<std::int32_t> chosen;
  const std::vector<OcrField*> corrected = {&series, &date, &authority};
  if (!input.FindOne(&OptDataCandidateTest, &context, depth_, chosen)) {
    for (OcrField* field : corrected) internal::AppendFailureEntry(*field, kKey);
    return;
  }
  chosen.pop_back();  // the check digit's field stays as read
  const double mean = ApplyJointVariantChoice(chosen, {&series.value, &date.value, &authority.value});
  AppendConfidenceToFields(corrected, kPostprocessorClassName, kKey, mean);

  const OcrField& number = internal::RequireField(fields, "mrz_number");
  const OcrField& authority_code = internal::RequireField(fields, "mrz_authority_code");

  OcrString formatted_number;
  AppendCells(formatted_number, number.value, 0, 2);
  formatted_number.cells.push_back(internal::MakeSpaceCell());
  AppendCells(formatted_number, number.value, 2, 1);
  formatted_number.Append(series.value);
  formatted_number.cells.push_back(internal::MakeSpaceCell());
  AppendCells(formatted_number, number.value, 3, 6);
  const ConfidenceInfo number_confidence = LowestOf({&series, &number});
  const std::map<std::string, std::string> number_attributes = number.attributes;

  OcrString formatted_authority;
  AppendCells(formatted_authority, authority_code.value, 0, 3);
  formatted_authority.cells.push_back(MakeTextCell('-'));
  AppendCells(formatted_authority, authority_code.value, 3, 3);
  const ConfidenceInfo authority_confidence = authority.confidence;
  const std::map<std::string, std::string> authority_attributes = authority_code.attributes;

  OcrString data = series.value;
  data.Append(date.value).Append(authority.value);
  const ConfidenceInfo data_confidence = LowestOf({&series, &date, &authority});

  Store(fields, "formatted_mrz_number", std::move(formatted_number), number_confidence);
  fields["formatted_mrz_number"].attributes = number_attributes;
  Store(fields, "formatted_mrz_authority_code", std::move(formatted_authority), authority_confidence);
  fields["formatted_mrz_authority_code"].attributes = authority_attributes;
  const OcrString readable = Readable(data);
  Store(fields, "mrz_opt_data_2", std::move(data), data_confidence);
  Store(fields, "formatted_mrz_opt_data_2", readable, number_confidence);
}

std::unique_ptr<Postprocessor> WrdgenOptDataRusPassportPostprocessor::Create(const yajl::Node& settings,
                                                                             const arch::FilePath& path) const {
  return std::make_unique<WrdgenOptDataRusPassportPostprocessor>(settings, path);
}

}  // namespace qz::ocr
