// The checkers that compare a number with the birth date, the gender or a
// longer number of the same document, and the Canadian passport signature
// checker.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/field_comparison_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"
#include "recognizer/postprocessors/checkers/number_checks/check_digit_rules.h"
#include "recognizer/postprocessors/internal/settings_readers.h"

namespace tolvex_internal {

using namespace number_checks;
using enum IdCheckMember;

bool IsDateEarlier(const utils::Date& a, const utils::Date& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// --- Construction -----------------------------------------------------------

#define TOLVEX_DEFINE_FIELD_COMPARISON_CHECKER(Class, key, ...)           \
  Class::Class(const qz::yajl::Node& settings, const qz::arch::FilePath&) \
      : settings_(ReadIdCheckSettings(settings, {__VA_ARGS__})) {}
TOLVEX_FIELD_COMPARISON_CHECKERS(TOLVEX_DEFINE_FIELD_COMPARISON_CHECKER)
#undef TOLVEX_DEFINE_FIELD_COMPARISON_CHECKER

namespace {

ContainedNumberCheckSettings ReadContainedNumberCheckSettings(const qz::yajl::Node& settings) {
  ContainedNumberCheckSettings read;
  read.number_field_name = internal::ReadRequiredString(settings, "number_field_name");
  read.big_number_field_name = internal::ReadRequiredString(settings, "big_number_field_name");
  read.check_name = internal::ReadRequiredString(settings, "check_name");
  return read;
}

}  // namespace

AusNumNumberCheckerPostprocessor::AusNumNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                                   const qz::arch::FilePath&)
    : settings_(ReadContainedNumberCheckSettings(settings)) {}

ComNumberCheckerPostprocessor::ComNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath&)
    : settings_(ReadContainedNumberCheckSettings(settings)) {}

CmrIdNumberCheckerPostprocessor::CmrIdNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath&) {
  settings_.sn_field_name = internal::ReadRequiredString(settings, "sn_field_name");
  settings_.sdk_field_name = internal::ReadRequiredString(settings, "sdk_field_name");
  settings_.check_name = internal::ReadRequiredString(settings, "check_name");
}

CanPassportSignatureCheckerPostprocessor::CanPassportSignatureCheckerPostprocessor(const qz::yajl::Node& settings,
                                                                                   const qz::arch::FilePath&) {
  settings_.check_signature_presence = internal::ReadRequiredString(settings, "check_signature_presence");
  settings_.check_signature2_presence = internal::ReadRequiredString(settings, "check_signature2_presence");
  settings_.birth_date = internal::ReadRequiredString(settings, "birth_date");
  settings_.issue_date = internal::ReadRequiredString(settings, "issue_date");
  settings_.check_name = internal::ReadRequiredString(settings, "check_name");
}

ItaIdNumberCheckerPostprocessor::ItaIdNumberCheckerPostprocessor(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath&) {
  settings_.number_field_name = internal::ReadRequiredString(settings, "number_field_name");
  settings_.birth_date_field_name = internal::ReadRequiredString(settings, "birth_date_field_name");
  settings_.gender_field_name = internal::ReadRequiredString(settings, "gender_field_name");
  settings_.name_field_name = internal::ReadRequiredString(settings, "name_field_name");
  settings_.last_name_field_name = internal::ReadRequiredString(settings, "last_name_field_name");
  settings_.check_name = internal::ReadRequiredString(settings, "check_name");
}

// --- Run steps ----------------------------------------------------------------

namespace {

// A decimal piece of a text: ReadInteger over Cut.
std::int64_t Piece(std::string_view text, std::size_t start, std::size_t count) {
  return ReadInteger(Cut(text, start, count));
}

// The frame with the number and the birth date as inputs (in this order).
template <typename Rule>
void CheckAgainstBirthDate(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker, const IdCheckSettings& s,
                           Rule&& rule) {
  RunNumberCheck<2>(fields, checker, s.check_name, {&s.number_field_name, &s.birth_date_field_name}, rule);
}

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

// Argentina: the gender prefix and the modulo-11 digit of the CUIT.
TOLVEX_RUN_STEP(ArgTinCheckerPostprocessor) {
  static constexpr std::array<std::int64_t, 10> kWeights = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  RunNumberCheck<2>(fields, *this, settings_.check_name,
                    {&settings_.number_field_name, &settings_.gender_field_name}, [](const auto& in) {
                      if (Cells(*in[0]) != 13) return WrongLength();
                      const std::string n = Best(*in[0]);
                      const std::string t = Join({Cut(n, 0, 2), Cut(n, 3, 8), Cut(n, 12, 1)});
                      const std::int64_t prefix = Piece(t, 0, 2);
                      const std::string gender = Best(*in[1]);
                      const bool gender_agrees = !gender.empty() && ((gender[0] == 'F' && prefix == 27) ||
                                                                     (gender[0] == 'M' && (prefix == 20 || prefix == 23)));
                      std::int64_t sum = 0;
                      for (std::size_t p = 0; p < kWeights.size(); ++p) {
                        sum += DigitValue(At(t, static_cast<std::int64_t>(p))) * kWeights[p];
                      }
                      const std::int64_t r = sum % 11;
                      const std::int64_t expected = r == 0 ? 0 : r == 1 ? 9 : 11 - r;
                      return PassedIf(gender_agrees && DigitValue(At(t, 10)) == expected);
                    });
}

// United Arab Emirates: 784, the birth year, Luhn over fifteen digits.
TOLVEX_RUN_STEP(AreIdNumberCheckerPostprocessor) {
  CheckAgainstBirthDate(fields, *this, settings_, [](const auto& in) {
    std::string t;
    for (const char c : Best(*in[0])) {
      if (c != ' ' && c != '-') t += c;
    }
    if (t.size() != 15) return WrongLength();
    const std::string birth = Best(*in[1]);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const std::int64_t product = DigitValue(t[i]) * (i % 2 == 0 ? 1 : 2);
      sum += product > 9 ? product - 9 : product;
    }
    return PassedIf(Piece(t, 0, 3) == 784 && Piece(t, 3, 4) == Piece(birth, 6, 4) && sum % 10 == 0);
  });
}

// Armenia: the day plus 10 or 50, the month plus 0 or 20, the year.
TOLVEX_RUN_STEP(ArmIdNumberCheckerPostprocessor) {
  CheckAgainstBirthDate(fields, *this, settings_, [](const auto& in) {
    if (Cells(*in[0]) != 10) return WrongLength();
    const std::string n = Best(*in[0]);
    const std::string b = Best(*in[1]);
    const std::int64_t day = Piece(n, 0, 2);
    const std::int64_t birth_day = Piece(b, 0, 2);
    const bool day_agrees = (day >= 11 && day <= 41 && day == birth_day + 10) ||
                            (day >= 51 && day <= 81 && day == birth_day + 50);
    const std::int64_t month = Piece(n, 2, 2);
    const std::int64_t birth_month = Piece(b, 3, 2);
    const bool month_agrees = (month >= 1 && month <= 12 && month == birth_month) ||
                              (month >= 21 && month <= 32 && month == birth_month + 20);
    return PassedIf(day_agrees && month_agrees && Piece(n, 4, 2) == Piece(b, 8, 2));
  });
}

// Bahrain: the year and month the personal number starts with.
namespace {
void CheckBahrain(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker, const IdCheckSettings& s) {
  CheckAgainstBirthDate(fields, checker, s, [](const auto& in) {
    if (Cells(*in[0]) != 9) return WrongLength();
    const std::string n = Best(*in[0]);
    const std::string b = Best(*in[1]);
    return PassedIf(Piece(n, 0, 2) == Piece(b, 8, 2) && Piece(n, 2, 2) == Piece(b, 3, 2));
  });
}
}  // namespace

TOLVEX_RUN_STEP(BhrIdNumberCheckerPostprocessor) { CheckBahrain(fields, *this, settings_); }
TOLVEX_RUN_STEP(BhrPspIdNumberCheckerPostprocessor) { CheckBahrain(fields, *this, settings_); }

// China: ISO 7064 MOD 11-2 and the birth date within the number.
namespace {
constexpr std::array<std::int64_t, 17> kChnWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr std::string_view kChnCheckCharacters = "10X98765432";
}  // namespace

TOLVEX_RUN_STEP(ChnIdNumberCheckerPostprocessor) {
  CheckAgainstBirthDate(fields, *this, settings_, [](const auto& in) {
    const std::string n = Best(*in[0]);
    if (n.size() != 18) return WrongLength();
    const std::string b = Best(*in[1]);
    std::int64_t sum = 0;
    for (std::size_t p = 0; p < kChnWeights.size(); ++p) sum += DigitValue(n[p]) * kChnWeights[p];
    const char expected = At(kChnCheckCharacters, sum % 11);
    return PassedIf(n[17] == expected && Piece(n, 10, 2) == Piece(b, 3, 2) && Piece(n, 6, 4) == Piece(b, 6, 4) &&
                    Piece(n, 12, 2) == Piece(b, 0, 2));
  });
}

// Cuba: the century digit against the birth year.
TOLVEX_RUN_STEP(CubsNumberCheckerPostprocessor) {
  CheckAgainstBirthDate(fields, *this, settings_, [](const auto& in) {
    const std::size_t number_cells = Cells(*in[0]);
    const std::size_t birth_cells = Cells(*in[1]);
    if ((number_cells != 11 && number_cells != 5) || (birth_cells != 10 && birth_cells != 4)) return WrongLength();
    const std::string n = Best(*in[0]);
    const std::string b = Best(*in[1]);
    const std::int64_t year = b.size() == 10 ? Piece(b, 6, 4) : Piece(b, 0, 4);
    const char century = At(n, n.size() == 11 ? 6 : 0);
    if (year <= 1899) return PassedIf(century == '9');
    if (year <= 1999) return PassedIf(century >= '0' && century <= '5');
    return PassedIf(century >= '6' && century <= '8');
  });
}

// Djibouti: the birth year at positions 7 to 10.
TOLVEX_RUN_STEP(DjiIdNumberCheckerPostprocessor) {
  CheckAgainstBirthDate(fields, *this, settings_, [](const auto& in) {
    if (Cells(*in[0]) != 11) return WrongLength();
    return PassedIf(Piece(Best(*in[0]), 7, 4) == Piece(Best(*in[1]), 6, 4));
  });
}

// Algeria: the last three digits of the birth year and the Luhn digit.
TOLVEX_RUN_STEP(DzaIdNumberCheckerPostprocessor) {
  CheckAgainstBirthDate(fields, *this, settings_, [](const auto& in) {
    if (Cells(*in[0]) != 18) return WrongLength();
    const std::string n = Best(*in[0]);
    const std::string b = Best(*in[1]);
    // A birth date without the year digits agrees with nothing.
    const std::string_view year = Cut(b, 7, 3);
    bool year_agrees = !year.empty();
    for (std::size_t i = 0; i < year.size(); ++i) {
      year_agrees = year_agrees && At(n, static_cast<std::int64_t>(2 + i)) == year[i];
    }
    const std::int64_t expected = TenComplementDigit(Cut(n, 0, 18), 0);
    return PassedIf(year_agrees && DigitValue(At(n, 17)) == expected);
  });
}

// Indonesia: the birth year and month at fixed places of the licence numbers.
namespace {
void CheckIndonesia(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker, const IdCheckSettings& s,
                    std::size_t cells, std::size_t year_at) {
  CheckAgainstBirthDate(fields, checker, s, [&](const auto& in) {
    if (Cells(*in[0]) != cells) return WrongLength();
    const std::string n = Best(*in[0]);
    const std::string b = Best(*in[1]);
    return PassedIf(Piece(n, year_at, 2) == Piece(b, 8, 2) && Piece(n, year_at + 2, 2) == Piece(b, 3, 2));
  });
}
}  // namespace

TOLVEX_RUN_STEP(IdnDrvlicIdNumberCheckerPostprocessor) { CheckIndonesia(fields, *this, settings_, 12, 0); }
TOLVEX_RUN_STEP(IdnDrvlicNumberCheckerPostprocessor) { CheckIndonesia(fields, *this, settings_, 16, 5); }

// Jordan: the birth year's last three digits and the gender digit.
TOLVEX_RUN_STEP(JorIdNumberCheckerPostprocessor) {
  const auto& s = settings_;
  RunNumberCheck<3>(fields, *this, s.check_name, {&s.number_field_name, &s.birth_date_field_name, &s.gender_field_name},
                    [](const auto& in) {
                      std::string digits;
                      for (const char c : Best(*in[0])) {
                        if (c >= '0' && c <= '9') digits += c;
                      }
                      // A wrong count of digits is a failed number here.
                      if (digits.size() != 10 && digits.size() != 12) return CheckResult{Verdict::kFailed, kUnexpectedLength};
                      const std::string b = Best(*in[1]);
                      const std::string g = Best(*in[2]);
                      const bool year_agrees = Cut(digits, 0, 3) == Cut(b, 7, 3);
                      const bool gender_agrees =
                          !g.empty() && ((g[0] == 'M' && digits[3] == '1') || (g[0] == 'F' && digits[3] == '2'));
                      return PassedIf(year_agrees && gender_agrees);
                    });
}

// Australia, Comoros: the number within a longer one.
namespace {
void CheckContained(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                    const ContainedNumberCheckSettings& s, std::size_t big_length) {
  RunNumberCheck<2>(fields, checker, s.check_name, {&s.number_field_name, &s.big_number_field_name},
                    [&](const auto& in) {
                      const std::string big = Best(*in[1]);
                      if (big_length != 0 && big.size() != big_length) return WrongLength();
                      return PassedIf(big.find(Best(*in[0])) != std::string::npos);
                    });
}
}  // namespace

TOLVEX_RUN_STEP(AusNumNumberCheckerPostprocessor) { CheckContained(fields, *this, settings_, 0); }
TOLVEX_RUN_STEP(ComNumberCheckerPostprocessor) { CheckContained(fields, *this, settings_, 17); }

// Cameroon: the shorter number without its first and last character within
// the longer one.
TOLVEX_RUN_STEP(CmrIdNumberCheckerPostprocessor) {
  RunNumberCheck<2>(fields, *this, settings_.check_name, {&settings_.sn_field_name, &settings_.sdk_field_name},
                    [](const auto& in) {
                      const std::string n = Best(*in[0]);
                      const std::string k = Best(*in[1]);
                      if (n.size() != 11 || k.size() != 14) return WrongLength();
                      return PassedIf(k.find(Cut(n, 1, 9)) != std::string::npos);
                    });
}

// Canada: the signature areas by issue date and the holder's age.
void CanPassportSignatureCheckerPostprocessor::Postprocess(qz::ocr::OcrFieldCollection& fields,
                                                           const std::map<std::string, std::string>& options) const {
  const auto& s = settings_;
  if (!PassResolutionGate(fields, *this, s.check_name)) return;
  const auto birth_it = fields.find(s.birth_date);
  const auto issue_it = fields.find(s.issue_date);
  const auto first_it = fields.find(s.check_signature_presence);
  if (birth_it == fields.end() || issue_it == fields.end() || first_it == fields.end()) {
    return WriteResult(fields, s.check_name, Undefined(kFieldsNotPresented));
  }
  if (!birth_it->second.is_accepted || !issue_it->second.is_accepted) {
    return WriteResult(fields, s.check_name, Undefined(kFieldsNotAccepted));
  }
  // The dates, the signature verdicts and the age; a garbled text fails.
  const auto judge = [&]() -> CheckResult {
    const utils::Date birth = utils::ParseDateForFormat(Best(birth_it->second), "DD.MM.YYYY");
    const utils::Date issue = utils::ParseDateForFormat(Best(issue_it->second), "DD.MM.YYYY");
    // A date that could not be read never lets the signature pass.
    if (!utils::IsValidCalendarDate(birth) || !utils::IsValidCalendarDate(issue)) {
      return Undefined(kFieldsNotAccepted);
    }
    static const utils::Date kChange{9, 5, 2015};
    const std::string first = Best(first_it->second);
    utils::Date sixteen = birth;
    sixteen.year += 16;
    if (sixteen.day == 29 && sixteen.month == 2 && !utils::IsLeapYear(sixteen.year)) sixteen = {1, 3, sixteen.year};
    const bool before_change = IsDateEarlier(issue, kChange);
    const auto second_it = fields.find(s.check_signature2_presence);
    if (second_it != fields.end()) {
      const std::string second = Best(second_it->second);
      const bool first_ok = before_change ? first == "passed" : first == "failed";
      return PassedIf(first_ok && second == "passed");
    }
    if ((before_change && first == "failed") || (!before_change && first == "passed")) {
      return Failed();
    }
    const auto current_it = options.find("currentDate");
    const utils::Date current =
        current_it == options.end() ? utils::Date{} : utils::ParseDateForFormat(current_it->second, "DD.MM.YYYY");
    if (!utils::IsValidCalendarDate(current)) return Undefined("no current date");
    if (!IsDateEarlier(current, sixteen)) return Undefined(kFieldsNotPresented);
    return Passed();
  };
  CheckResult result;
  try {
    result = judge();
  } catch (const CheckIndexOutside&) {
    result = Failed();
  }
  WriteResult(fields, s.check_name, result);
}

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
