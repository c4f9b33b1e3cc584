// The checkers that judge a number by its own check digits, modulo 97
// (Belgium), by prefix and serial ranges (Brunei), Luhn (Congo, Guinea,
// Dominican Republic), modulo 10 (Ecuador), modulo 11 (Brazil, Czech
// Republic, Greece, Guatemala), the control letter modulo 23 (Spain), the
// Hong Kong letter rule and Verhoeff (India).

#include <algorithm>
#include <array>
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

bool BrnAllowed(std::int64_t prefix, std::int64_t serial) {
  const auto in = [serial](std::int64_t low, std::int64_t high) { return serial >= low && serial <= high; };
  switch (prefix) {
    case 0:
      return in(1, 80000) || in(110001, 130000) || in(250001, 650000);
    case 30:
      return in(80001, 110000) || in(200001, 250000);
    case 50:
      return in(130001, 200000) || in(250001, 315000) || in(650001, 999999);
    default:
      return prefix >= 1 && prefix <= 99 && in(1, 999999);
  }
}

constexpr std::array<std::array<int, 10>, 10> kVerhoeffMultiplication = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {1, 2, 3, 4, 0, 6, 7, 8, 9, 5},
    {2, 3, 4, 0, 1, 7, 8, 9, 5, 6},
    {3, 4, 0, 1, 2, 8, 9, 5, 6, 7},
    {4, 0, 1, 2, 3, 9, 5, 6, 7, 8},
    {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
    {6, 5, 9, 8, 7, 1, 0, 4, 3, 2},
    {7, 6, 5, 9, 8, 2, 1, 0, 4, 3},
    {8, 7, 6, 5, 9, 3, 2, 1, 0, 4},
    {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
}};
constexpr std::array<std::array<int, 10>, 8> kVerhoeffPermutation = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {1, 5, 7, 6, 2, 8, 3, 0, 9, 4},
    {5, 8, 0, 3, 7, 9, 6, 1, 4, 2},
    {8, 9, 1, 6, 0, 4, 3, 5, 2, 7},
    {9, 4, 5, 3, 1, 2, 6, 8, 7, 0},
    {4, 2, 8, 6, 5, 7, 3, 9, 0, 1},
    {2, 7, 9, 3, 8, 0, 6, 4, 1, 5},
    {7, 0, 4, 6, 9, 1, 3, 2, 5, 8},
}};

// A digit position's value, or CheckIndexOutside for anything but a digit.
std::int64_t TableDigit(char c) {
  const int value = DigitValue(c);
  if (value < 0 || value > 9) throw CheckIndexOutside{};
  return value;
}

bool VerhoeffValid(std::string_view digits) {
  std::int64_t c = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto& row = kVerhoeffPermutation[i % 8];
    const std::int64_t permuted = row[static_cast<std::size_t>(TableDigit(digits[digits.size() - 1 - i]))];
    c = kVerhoeffMultiplication[static_cast<std::size_t>(c)][static_cast<std::size_t>(permuted)];
  }
  return c == 0;
}

// "A" to "Z" count 10 to 35, anything else 0.
std::int64_t HkgLetterValue(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0; }

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

// --- Belgium --------------------------------------------------------------

TOLVEX_RUN_STEP(BelDrvlicNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {10}, [](std::string_view n, std::size_t) {
    return 97 - ReadInteger(Cut(n, 0, 8)) % 97 == ReadInteger(Cut(n, 8, 2));
  });
}

TOLVEX_RUN_STEP(BelNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {14}, [](std::string_view n, std::size_t) {
    const std::string t = Join({Cut(n, 0, 3), Cut(n, 4, 7), Cut(n, 12, 2)});
    return ReadInteger(Cut(t, 0, 10)) % 97 == ReadInteger(Cut(t, 10, 2));
  });
}

TOLVEX_RUN_STEP(BelRpNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9, 10}, [](std::string_view n, std::size_t cells) {
    const std::string_view t = cells == 10 ? Cut(n, 1, 9) : n;
    return ReadInteger(Cut(t, 0, 7)) % 97 == ReadInteger(Cut(t, 7, 2));
  });
}

// --- Brunei ---------------------------------------------------------------

TOLVEX_RUN_STEP(BrnIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, [](std::string_view n, std::size_t) {
    return BrnAllowed(ReadInteger(Cut(n, 0, 2)), ReadInteger(Cut(n, 3, 6)));
  });
}

TOLVEX_RUN_STEP(BrnPspNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {8}, [](std::string_view n, std::size_t) {
    return BrnAllowed(ReadInteger(Cut(n, 0, 2)), ReadInteger(Cut(n, 2, 6)));
  });
}

// --- Ecuador, Congo, Brazil, Spain -----------------------------------------

TOLVEX_RUN_STEP(EcuIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {10, 11}, [](std::string_view n, std::size_t) {
    const std::string t = n.size() == 11 ? Join({Cut(n, 0, 9), Cut(n, 10, 1)}) : std::string(n);
    return DigitValue(At(t, 9)) == TenComplementDigit(t, 0);
  });
}

TOLVEX_RUN_STEP(CodIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {10}, LuhnFromFront);
}

void BraNumberCheckerPostprocessor::Postprocess(qz::ocr::OcrFieldCollection& fields,
                                                const std::map<std::string, std::string>&) const {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    const std::size_t cells = Cells(*in[0]);
    // A wrong length is a failed number here, not an undecided one.
    if (cells != 12 && cells != 14) return CheckResult{Verdict::kFailed, kUnexpectedLength};
    const std::string n = Best(*in[0]);
    const std::string t = n.size() == 12 ? Join({Cut(n, 0, 9), Cut(n, 10, 2)})
                                         : Join({Cut(n, 0, 3), Cut(n, 4, 3), Cut(n, 8, 3), Cut(n, 12, 2)});
    std::int64_t s1 = 0;
    std::int64_t s2 = 0;
    for (std::size_t p = 0; p + 3 <= t.size(); ++p) s1 += DigitValue(t[p]) * static_cast<std::int64_t>(p + 1);
    for (std::size_t p = 0; p + 2 <= t.size(); ++p) s2 += DigitValue(t[p]) * static_cast<std::int64_t>(p);
    const std::int64_t d1 = s1 % 11 == 10 ? 0 : s1 % 11;
    const std::int64_t d2 = s2 % 11 == 10 ? 0 : s2 % 11;
    return PassedIf(DigitValue(At(t, 9)) == d1 && DigitValue(At(t, 10)) == d2);
  });
}

TOLVEX_RUN_STEP(EspDrvlicNumberCheckerPostprocessor) {
  static constexpr std::string_view kLetters = "TRWAGMYFPDXBNJZSQVHLCKE";
  CheckByCells(fields, *this, settings_, {9, 10}, [](std::string_view n, std::size_t) {
    std::string t(n);
    if (!t.empty() && t[0] == 'X') t[0] = '0';
    if (!t.empty() && t[0] == 'Y') t[0] = '1';
    if (!t.empty() && t[0] == 'Z') t[0] = '2';
    const char expected = At(kLetters, ReadInteger(Cut(t, 0, 8)) % 23);
    return !t.empty() && t.back() == expected;
  });
}

// --- Czech Republic, Dominican Republic, Guinea, Greece, Guatemala ---------

TOLVEX_RUN_STEP(CzeIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {11}, [](std::string_view n, std::size_t) {
    const std::string t = Join({Cut(n, 0, 6), Cut(n, 7, 4)});
    const std::int64_t r = ReadInteger(Cut(t, 0, 9)) % 11;
    return DigitValue(At(t, 9)) == (r == 10 ? 0 : r);
  });
}

TOLVEX_RUN_STEP(DomNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {13, 11}, [](std::string_view n, std::size_t) {
    const std::string t = n.size() == 13 ? Join({Cut(n, 0, 3), Cut(n, 4, 7), Cut(n, 12, 1)}) : std::string(n);
    const std::int64_t expected = TenComplementDigit(t, 1);
    return DigitValue(At(t, 10)) == expected;
  });
}

TOLVEX_RUN_STEP(GinIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {14}, LuhnFromFront);
}

TOLVEX_RUN_STEP(GrcDrvlicIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, [](std::string_view n, std::size_t) {
    std::int64_t sum = 0;
    for (std::int64_t p = 0; p < 8; ++p) sum += DigitValue(At(n, p)) * (std::int64_t{1} << (8 - p));
    const std::int64_t r = sum % 11;
    const std::int64_t check = DigitValue(At(n, 8));
    return check == r || check == r - 10;
  });
}

TOLVEX_RUN_STEP(GtmNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {13}, [](std::string_view n, std::size_t) {
    std::int64_t sum = 0;
    for (std::int64_t p = 0; p < 8; ++p) sum += DigitValue(At(n, p)) * (9 - p);
    const std::int64_t r = sum % 11;
    const std::int64_t h = r == 0 ? 0 : 11 - r;
    const std::int64_t check = DigitValue(At(n, 8));
    return check == h || check == h - 10;
  });
}

// --- Hong Kong, India ------------------------------------------------------

TOLVEX_RUN_STEP(HkgIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {10, 11}, [](std::string_view n) {
    const bool one_letter = n.size() == 10;
    const std::size_t digits_from = one_letter ? 1 : 2;
    const char check_char = At(n, one_letter ? 8 : 9);
    std::int64_t sum = one_letter ? 36 * 9 + HkgLetterValue(At(n, 0)) * 8
                                  : HkgLetterValue(At(n, 0)) * 9 + HkgLetterValue(At(n, 1)) * 8;
    for (std::int64_t k = 0; k < 6; ++k) {
      sum += DigitValue(At(n, static_cast<std::int64_t>(digits_from) + k)) * (7 - k);
    }
    sum += check_char == 'A' ? 10 : DigitValue(check_char);
    return sum % 11 == 0;
  });
}

TOLVEX_RUN_STEP(IndIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {12}, VerhoeffValid);
}

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
