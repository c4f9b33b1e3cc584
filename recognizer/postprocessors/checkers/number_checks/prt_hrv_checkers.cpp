// The Portuguese identity card (a modulus-11 digit over the civil number
// and a doubling modulus-10 digit over eleven characters, two of them
// letters), the Portuguese taxpayer number and licence number (modulus 11)
// and the Croatian OIB (ISO/IEC 7064 MOD 11,10).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"
#include "recognizer/postprocessors/checkers/number_checks/check_digit_rules.h"

namespace tolvex_internal {

using namespace number_checks;

namespace {

// The civil number's digit: the first eight weighted 2 to 9, modulo 11,
// 10 written 0.
std::int64_t CivilNumberDigit(std::string_view n) {
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < 8; ++i) sum += DigitValue(At(n, i)) * (i + 2);
  const std::int64_t h = sum % 11;
  return h == 10 ? 0 : h;
}

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The card's second digit: from the second last character leftwards, even
// positions doubled (less 9 above 9), the letters at 9 and 10 worth 10 to 35.
std::int64_t CardDigit(std::string_view n) {
  std::int64_t t = 0;
  for (std::size_t i = n.size() - 1; i-- > 0;) {
    const char c = n[i];
    if ((i == 9 || i == 10) && IsUpperLetter(c)) {
      const std::int64_t w = c - 'A' + 10;
      t += i == 9 ? w : 2 * w - 9;
    } else if (i % 2 == 1) {
      t += DigitValue(c);
    } else {
      t += LuhnDoubled(DigitValue(c));
    }
  }
  const std::int64_t l = t % 10;
  return l == 0 ? 0 : 10 - l;
}

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

TOLVEX_RUN_STEP(PrtIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {12}, [](std::string_view n) {
    return DigitValue(At(n, 8)) == CivilNumberDigit(n) && DigitValue(At(n, 11)) == CardDigit(n);
  });
}

TOLVEX_RUN_STEP(PrtIdTinCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9},
               [](std::string_view n) { return DigitValue(At(n, 8)) == CivilNumberDigit(n); });
}

TOLVEX_RUN_STEP(PrtDrvlicIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, [](std::string_view n) {
    // Only the eight weighted positions count, however many bytes the text
    // has.
    std::int64_t sum = 0;
    for (std::int64_t k = 0; k < 8; ++k) sum += DigitValue(At(n, k)) * (9 - k);
    const std::int64_t r = sum % 11;
    const std::int64_t check = DigitValue(At(n, 8));
    // A remainder of 10 is written "0" (its code less 38).
    return check == r || check + 10 == r;
  });
}

TOLVEX_RUN_STEP(HrvNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {11}, [](std::string_view n) {
    std::int64_t e = 0;
    for (std::size_t i = 0; i + 1 < n.size(); ++i) {
      e += DigitValue(n[i]) + (i == 0 ? 10 : 0);
      if (e > 10) e %= 10;
      e = (2 * e) % 11;
    }
    const std::int64_t check = 11 - e;
    return DigitValue(At(n, 10)) == (check == 10 ? 0 : check);
  });
}

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
