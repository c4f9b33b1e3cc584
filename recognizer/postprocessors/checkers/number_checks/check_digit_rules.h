#pragma once
// Check-digit sums shared by several checkers. A character's value is
// number_checks::DigitValue (its signed byte minus "0"), so stray characters
// take part with their code difference rather than being skipped.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recognizer/postprocessors/checkers/number_check_frame.h"

namespace tolvex_internal::number_checks {

// A doubled Luhn term: twice the value, less 9 above 9.
inline std::int64_t LuhnDoubled(std::int64_t value) {
  const std::int64_t twice = 2 * value;
  return twice > 9 ? twice - 9 : twice;
}

// Luhn over the whole text, doubling the even positions counted from the
// front: whether the sum is divisible by 10.
inline bool LuhnFromFront(std::string_view text) {
  std::int64_t sum = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    std::int64_t term = DigitValue(text[p]);
    if (p % 2 == 0) term *= 2;
    sum += term > 9 ? term - 9 : term;
  }
  return sum % 10 == 0;
}

// A term above 9 loses 9, whether doubled or not.
inline std::int64_t Reduced(std::int64_t term) { return term > 9 ? term - 9 : term; }

// Luhn validation from the right: the last character plain, the one before
// doubled, alternating; every term above 9, doubled or not, loses 9. The
// sum 0 (and any negative multiple of 10) passes.
inline bool LuhnFromRight(std::string_view text) {
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::int64_t value = DigitValue(text[text.size() - 1 - k]);
    sum += Reduced(k % 2 == 1 ? 2 * value : value);
  }
  return sum % 10 == 0;
}

// The check digit 10 - (sum mod 10), 0 for a remainder of 0, of the sum over
// every position but the last, doubling the positions of the given parity.
inline std::int64_t TenComplementDigit(std::string_view text, std::size_t doubled_parity) {
  std::int64_t sum = 0;
  for (std::size_t p = 0; p + 1 < text.size(); ++p) {
    sum += p % 2 == doubled_parity ? LuhnDoubled(DigitValue(text[p])) : DigitValue(text[p]);
  }
  const std::int64_t r = sum % 10;
  return r == 0 ? 0 : 10 - r;
}

}  // namespace tolvex_internal::number_checks
