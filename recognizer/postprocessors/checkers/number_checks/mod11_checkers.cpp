// The checkers whose check digit comes from a weighted sum modulo 11:
// Korea and Thailand ((11 - r) mod 10), Japan (11 - r, the remainders 0 and
// 1 giving 0 as the published rule has it) and Kuwait (11 - r, with the
// holder's birth date written into the number), and Singapore (a check
// letter at the sum modulo 11, the year of birth after the prefix).

#include <array>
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

constexpr std::array<std::int64_t, 12> kKorWeights = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
constexpr std::array<std::int64_t, 12> kThaWeights = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<std::int64_t, 11> kJpnWeights = {6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
constexpr std::array<std::int64_t, 11> kKwtWeights = {2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};

// (11 - r) mod 10, taken on the positive 11 - r of a digit sum.
std::int64_t ElevenComplementMod10(std::int64_t sum) { return (11 - sum % 11) % 10; }

void CheckKuwait(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker, const IdCheckSettings& s) {
  RunNumberCheck<2>(fields, checker, s.check_name, {&s.number_field_name, &s.birth_date_field_name},
                    [](const auto& in) {
                      const std::string n = Best(*in[0]);
                      // Read by position as DD.MM.YYYY; a short text gives
                      // empty pieces, which read as 0.
                      const std::string b = Best(*in[1]);
                      if (Cells(*in[0]) != 12) return WrongLength();
                      const std::int64_t century = ReadInteger(Cut(b, 6, 2));
                      const std::int64_t first = ReadInteger(Cut(n, 0, 1));
                      const bool century_ok = (century == 19 && first == 2) || (century == 20 && first == 3);
                      const bool date_ok = ReadInteger(Cut(n, 1, 2)) == ReadInteger(Cut(b, 8, 2)) &&
                                           ReadInteger(Cut(n, 3, 2)) == ReadInteger(Cut(b, 3, 2)) &&
                                           ReadInteger(Cut(n, 5, 2)) == ReadInteger(Cut(b, 0, 2));
                      // Unreduced: the remainders 0 and 1 match no digit.
                      const std::int64_t expected = 11 - WeightedSum(n, kKwtWeights) % 11;
                      return PassedIf(DigitValue(At(n, 11)) == expected && century_ok && date_ok);
                    });
}

constexpr std::array<std::int64_t, 7> kSgpWeights = {2, 7, 6, 5, 4, 3, 2};
constexpr std::string_view kSgpCitizenLetters = "JZIHGFEDCBA";    // prefixes S and T
constexpr std::string_view kSgpForeignerLetters = "XWUTRQPNMLK";  // prefixes F and G

void CheckSingapore(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                    const IdCheckSettings& s) {
  RunNumberCheck<2>(fields, checker, s.check_name, {&s.number_field_name, &s.birth_date_field_name},
                    [](const auto& in) {
                      const std::string n = Best(*in[0]);
                      const std::string b = Best(*in[1]);
                      if (Cells(*in[0]) != 9) return WrongLength();
                      const char prefix = At(n, 0);
                      const bool citizen = prefix == 'S' || prefix == 'T';
                      const bool foreigner = prefix == 'F' || prefix == 'G';
                      if (!citizen && !foreigner) return Failed();
                      // Numbers given at birth after 1968 begin with the
                      // year of birth.
                      const bool year_ok = !citizen || ReadInteger(Cut(b, 6, 4)) <= 1968 ||
                                           ReadInteger(Cut(n, 1, 2)) == ReadInteger(Cut(b, 8, 2));
                      std::int64_t w = 0;
                      for (std::int64_t i = 1; i <= 7; ++i) {
                        w += kSgpWeights[static_cast<std::size_t>(i - 1)] * DigitValue(At(n, i));
                      }
                      const std::int64_t k = (prefix == 'T' || prefix == 'G' ? w + 4 : w) % 11;
                      const std::string_view letters = citizen ? kSgpCitizenLetters : kSgpForeignerLetters;
                      // A negative index (bytes below "0") ends as "failed".
                      const char expected = At(letters, k);
                      return PassedIf(At(n, 8) == expected && year_ok);
                    });
}

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

TOLVEX_RUN_STEP(KorIdNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    std::string n = Best(*in[0]);
    // A number whose hyphen was not read is refused as the field would be.
    if (n.size() != 14) return Undefined(kFieldsNotAccepted);
    std::erase(n, '-');
    return PassedIf(DigitValue(At(n, 12)) == ElevenComplementMod10(WeightedSum(n, kKorWeights)));
  });
}

TOLVEX_RUN_STEP(ThaIdNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    if (Cells(*in[0]) != 13) return WrongLength();
    const std::string n = Best(*in[0]);
    return PassedIf(DigitValue(At(n, 12)) == ElevenComplementMod10(WeightedSum(n, kThaWeights)));
  });
}

TOLVEX_RUN_STEP(JpnIdNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    const std::string n = Best(*in[0]);
    if (n.size() != 12) return WrongLength();
    const std::int64_t r = WeightedSum(n, kJpnWeights) % 11;
    const std::int64_t check = DigitValue(At(n, 11));
    // The published rule writes 0 for the remainders 0 and 1, where 11 - r
    // has no digit.
    return PassedIf(check == 11 - r || ((r == 0 || r == 1) && check == 0));
  });
}

TOLVEX_RUN_STEP(KwtIdNumberCheckerPostprocessor) { CheckKuwait(fields, *this, settings_); }

TOLVEX_RUN_STEP(KwtPassportIdNumberCheckerPostprocessor) { CheckKuwait(fields, *this, settings_); }

TOLVEX_RUN_STEP(SgpIdNumberCheckerPostprocessor) { CheckSingapore(fields, *this, settings_); }

TOLVEX_RUN_STEP(SgpPspIdNumberCheckerPostprocessor) { CheckSingapore(fields, *this, settings_); }

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
