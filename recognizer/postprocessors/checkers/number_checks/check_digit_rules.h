#pragma once
// Check-digit sums shared by several checkers. A character's value is
// number_checks::DigitValue (its signed byte minus "0"), so stray characters
// take part with their code difference rather than being skipped.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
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

// How a checker measures the number before judging it.
enum class Measure { kCells, kBytes };

// The frame with the number as the only input, its length measured in cells
// of the value or in bytes of the best string: a length not listed is
// "unexpected number length", else rule(best string, cells) or
// rule(best string) decides.
template <typename Rule>
void CheckNumber(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                 const DocumentNumberCheckSettings& s, Measure measure, std::initializer_list<std::size_t> lengths,
                 Rule&& rule) {
  RunNumberCheck<1>(fields, checker, s.check_name, {&s.number_field_name}, [&](const auto& in) {
    const std::string number = Best(*in[0]);
    const std::size_t cells = Cells(*in[0]);
    const std::size_t length = measure == Measure::kCells ? cells : number.size();
    if (std::find(lengths.begin(), lengths.end(), length) == lengths.end()) return WrongLength();
    if constexpr (std::is_invocable_v<Rule, std::string_view, std::size_t>) {
      return PassedIf(rule(number, cells));
    } else {
      return PassedIf(rule(std::string_view(number)));
    }
  });
}

template <typename Rule>
void CheckByCells(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                  const DocumentNumberCheckSettings& s, std::initializer_list<std::size_t> cell_counts, Rule&& rule) {
  CheckNumber(fields, checker, s, Measure::kCells, cell_counts, rule);
}

template <typename Rule>
void CheckByBytes(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                  const DocumentNumberCheckSettings& s, std::initializer_list<std::size_t> lengths, Rule&& rule) {
  CheckNumber(fields, checker, s, Measure::kBytes, lengths, rule);
}

// The pieces one after another (a compact number cut out of a printed one).
inline std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (const std::string_view piece : pieces) joined += piece;
  return joined;
}

// The sum of weight x DigitValue over the first N bytes; a text shorter
// than the table ends the check as "failed".
template <std::size_t N>
std::int64_t WeightedSum(std::string_view text, const std::array<std::int64_t, N>& weights) {
  std::int64_t sum = 0;
  for (std::size_t p = 0; p < N; ++p) sum += DigitValue(At(text, static_cast<std::int64_t>(p))) * weights[p];
  return sum;
}

}  // namespace tolvex_internal::number_checks
