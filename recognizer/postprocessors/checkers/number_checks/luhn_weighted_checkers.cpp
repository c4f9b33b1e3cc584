// The checkers that judge a number alone by one Luhn digit (Israel,
// Mauritius, Palestine, Macao, Morocco, Mozambique, Nigeria, Eswatini,
// Kenya) or by weighted sums of their own (Turkey, the Polish identity card
// and passport, the Netherlands). Characters are never tested to be digits:
// each weighs its DigitValue, so a stray character takes part with its code
// difference and, as a rule, fails the number.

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

// The text without every byte of `removed`, taken one after another.
std::string Without(std::string_view text, std::string_view removed) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (removed.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
}

// "A" to "Z" are worth 10 to 35; any other character at a letter position
// weighs its DigitValue, as at a digit position.
std::int64_t LetterWorth(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 10 : DigitValue(c); }

// The Polish weighted sum over positions 0 to 8 but 3; the first
// `letters` positions weigh their letter worth.
std::int64_t PolishSum(std::string_view n, const std::array<std::int64_t, 9>& weights, std::int64_t letters) {
  std::int64_t sum = 0;
  for (std::int64_t p = 0; p < 9; ++p) {
    if (p == 3) continue;
    const char c = At(n, p);
    sum += (p < letters ? LetterWorth(c) : DigitValue(c)) * weights[static_cast<std::size_t>(p)];
  }
  return sum;
}

}  // namespace

#define TOLVEX_RUN_STEP(Class) \
  void Class::Postprocess(qz::ocr::OcrFieldCollection& fields, const std::map<std::string, std::string>&) const

// --- Nine-position Luhn: Israel, Mauritius, Palestine; Macao ----------------

TOLVEX_RUN_STEP(IsrIdNumberCheckerPostprocessor) {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.number_field_name}, [](const auto& in) {
    // Spaces, hyphens and the letters of a printed "ID" are not part of it.
    const std::string n = Without(Best(*in[0]), " -ID");
    if (n.size() != 9) return WrongLength();
    return PassedIf(LuhnFromRight(n));
  });
}

TOLVEX_RUN_STEP(MusIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {9}, LuhnFromRight);
}

TOLVEX_RUN_STEP(PseIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, LuhnFromRight);
}

TOLVEX_RUN_STEP(MacIdNumberCheckerPostprocessor) {
  // The length counts the parentheses around the check digit.
  CheckByBytes(fields, *this, settings_, {10},
              [](std::string_view n) { return LuhnFromRight(Without(n, "()")); });
}

// --- Luhn over 13 and 16 characters ------------------------------------------

TOLVEX_RUN_STEP(MarNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {16}, [](std::string_view n) {
    // The check digit computed from the positions before the last byte:
    // even positions doubled and reduced, odd ones plain and never reduced.
    std::int64_t sum = 0;
    for (std::size_t p = 0; p + 1 < n.size(); ++p) {
      const std::int64_t value = DigitValue(n[p]);
      sum += p % 2 == 0 ? Reduced(2 * value) : value;
    }
    const std::int64_t r = sum % 10;
    return DigitValue(At(n, 15)) == (r == 0 ? 0 : 10 - r);
  });
}

TOLVEX_RUN_STEP(MozIdNumberCheckerPostprocessor) {
  // The thirteenth character is a letter outside the check.
  CheckByBytes(fields, *this, settings_, {13},
              [](std::string_view n) { return LuhnFromRight(Cut(n, 0, 12)); });
}

TOLVEX_RUN_STEP(NgaIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {16}, LuhnFromRight);
}

TOLVEX_RUN_STEP(SwzIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {13}, LuhnFromRight);
}

TOLVEX_RUN_STEP(KenIdNumberCheckerPostprocessor) {
  CheckByBytes(fields, *this, settings_, {16}, LuhnFromRight);
}

// --- Weighted sums: Turkey, Poland, the Netherlands --------------------------

TOLVEX_RUN_STEP(TurIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {11}, [](std::string_view n) {
    std::int64_t odd_places = 0;   // positions 0, 2, 4, ...
    std::int64_t even_places = 0;  // positions 1, 3, 5, ...
    for (std::size_t p = 0; p + 2 < n.size(); ++p) (p % 2 == 0 ? odd_places : even_places) += DigitValue(n[p]);
    const std::int64_t tenth = ((7 * odd_places - even_places) % 10 + 10) % 10;
    std::int64_t first_ten = 0;
    for (std::size_t p = 0; p + 1 < n.size(); ++p) first_ten += DigitValue(n[p]);
    return DigitValue(At(n, 9)) == tenth && DigitValue(At(n, 10)) == first_ten % 10;
  });
}

TOLVEX_RUN_STEP(PolIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, [](std::string_view n) {
    return DigitValue(At(n, 3)) == PolishSum(n, {7, 3, 1, 0, 7, 3, 1, 7, 3}, 3) % 10;
  });
}

TOLVEX_RUN_STEP(PolPassportNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, [](std::string_view n) {
    const std::int64_t r = PolishSum(n, {7, 3, 9, 0, 7, 3, 1, 7, 3}, 2) % 10;
    return DigitValue(At(n, 3)) == (r == 0 ? 0 : 10 - r);
  });
}

TOLVEX_RUN_STEP(NldIdNumberCheckerPostprocessor) {
  CheckByCells(fields, *this, settings_, {9}, [](std::string_view n) {
    std::int64_t sum = 0;
    for (std::int64_t p = 0; p < 8; ++p) sum += DigitValue(At(n, p)) * (9 - p);
    const std::int64_t c = sum % 11;
    // A remainder of 10 is written as the digit 0 (its byte minus 38).
    const std::int64_t check = DigitValue(At(n, 8));
    return check == c || check + 48 - 38 == c;
  });
}

#undef TOLVEX_RUN_STEP

}  // namespace tolvex_internal
