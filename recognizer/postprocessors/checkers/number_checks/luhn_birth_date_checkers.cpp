// The Luhn checkers of Senegal, Sweden (the 19-character number) and South
// Africa, whose identity number also carries the holder's birth date and,
// in its sequence digits, the gender; and the Mauritian number that begins
// with the surname's initial and the birth date.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"
#include "recognizer/postprocessors/checkers/number_checks/check_digit_rules.h"

namespace tolvex_internal {

using namespace number_checks;

namespace {

// The South African number after the cut of a label up to its first "/",
// then the Luhn digit and the birth date (YYMMDD against DD.MM.YYYY).
CheckResult CheckZaf(std::string n, std::string_view birth, const std::string* gender) {
  const std::size_t slash = n.find('/');
  if (slash != std::string::npos) n.erase(0, slash + 1);
  if (n.size() != 13) return WrongLength();
  // A birth date without its year digits confirms nothing.
  if (birth.size() < 8) return Failed();
  bool ok = LuhnFromRight(n) && ReadInteger(Cut(n, 0, 2)) == ReadInteger(Cut(birth, 8, 2)) &&
            ReadInteger(Cut(n, 2, 2)) == ReadInteger(Cut(birth, 3, 2)) &&
            ReadInteger(Cut(n, 4, 2)) == ReadInteger(Cut(birth, 0, 2));
  if (gender != nullptr) {
    const std::int64_t sequence = ReadInteger(Cut(n, 6, 4));
    ok = ok && ((*gender == "F" && sequence >= 0 && sequence <= 4999) ||
                (*gender == "M" && sequence >= 5000 && sequence <= 9999));
  }
  return PassedIf(ok);
}

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

TOLVEX_RUN_STEP(SenNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    const std::string n = Best(*in[0]);
    if (n.size() != 9) return WrongLength();
    return PassedIf(LuhnFromRight(n));
  });
}

TOLVEX_RUN_STEP(SweNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    if (Cells(*in[0]) != 19) return WrongLength();
    const std::string n = Best(*in[0]);
    // Odd positions doubled over all but the last byte; only doubled terms
    // lose 9.
    return PassedIf(DigitValue(At(n, 18)) == TenComplementDigit(n, 1));
  });
}

TOLVEX_RUN_STEP(ZafIdNumberCheckerPostprocessor) {
  RunNumberCheck<3>(fields, *this, settings_.check_name,
                    {&settings_.number_field_name, &settings_.birth_date_field_name, &settings_.gender_field_name},
                    [](const auto& in) {
                      const std::string gender = Best(*in[2]);
                      return CheckZaf(Best(*in[0]), Best(*in[1]), &gender);
                    });
}

TOLVEX_RUN_STEP(ZafNumberCheckerPostprocessor) {
  RunNumberCheck<2>(fields, *this, settings_.check_name,
                    {&settings_.number_field_name, &settings_.birth_date_field_name},
                    [](const auto& in) { return CheckZaf(Best(*in[0]), Best(*in[1]), nullptr); });
}

// Mauritius: the surname's initial, the birth date as DDMMYY and a
// modulus-17 check character (digits, then "A" for 10 up to "G" for 16).
TOLVEX_RUN_STEP(MusNumberCheckerPostprocessor) {
  RunNumberCheck<3>(fields, *this, settings_.check_name,
                    {&settings_.number_field_name, &settings_.surname_field_name, &settings_.birth_date_field_name},
                    [](const auto& in) {
                      const std::string n = Best(*in[0]);
                      const std::string surname = Best(*in[1]);
                      const std::string birth = Best(*in[2]);
                      if (n.size() != 14) return WrongLength();
                      // A birth date without its year digits confirms nothing.
                      if (birth.size() < 8) return Failed();
                      std::int64_t t = 14 * (static_cast<signed char>(n[0]) - 55);
                      for (std::size_t i = 1; i <= 12; ++i) t += static_cast<std::int64_t>(14 - i) * DigitValue(n[i]);
                      const std::int64_t r = t % 17;
                      const std::int64_t v = 17 - r;
                      const std::int64_t expected = r == 0 ? '0' : v <= 9 ? '0' + v : v + 55;
                      const bool initial = !surname.empty() && surname[0] == n[0];
                      const bool date = ReadInteger(Cut(n, 5, 2)) == ReadInteger(Cut(birth, 8, 2)) &&
                                        ReadInteger(Cut(n, 3, 2)) == ReadInteger(Cut(birth, 3, 2)) &&
                                        ReadInteger(Cut(n, 1, 2)) == ReadInteger(Cut(birth, 0, 2));
                      return PassedIf(static_cast<signed char>(n[13]) == expected && initial && date);
                    });
}

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
