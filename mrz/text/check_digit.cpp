#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mrz/mrz_lines.h"

namespace qz::ocr {

namespace {

// The worth of every ASCII code: digits 0-9, A-Z 10-35, the rest 0.
constexpr std::array<std::int8_t, 128> MakeValues() {
  std::array<std::int8_t, 128> values{};
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'Z'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
  return values;
}

constexpr std::array<std::int8_t, 128> kValues = MakeValues();

template <typename Code>
wchar_t CheckDigit(const Code* characters, int count, bool skip_fillers) {
  static constexpr std::int64_t kWeights[3] = {7, 3, 1};
  if (count < 1) return L'0';
  // At most 35 x 7 per character: a 64-bit sum cannot overflow for any int
  // count.
  std::int64_t sum = 0;
  int position = 0;
  for (int i = 0; i < count; ++i) {
    const auto code = static_cast<std::int64_t>(characters[i]);
    if (skip_fillers && code == kMrzFiller) continue;
    const std::int64_t value = code >= 0 && code < 128 ? kValues[static_cast<std::size_t>(code)] : 0;
    sum += value * kWeights[position];
    position = position == 2 ? 0 : position + 1;
  }
  return static_cast<wchar_t>(L'0' + sum % 10);
}

}  // namespace

wchar_t ComputeMrzCheckDigit(const wchar_t* characters, int count, bool skip_fillers) {
  return CheckDigit(characters, count, skip_fillers);
}

wchar_t ComputeMrzCheckDigit(const char32_t* characters, int count, bool skip_fillers) {
  return CheckDigit(characters, count, skip_fillers);
}

wchar_t ComputeMrzCheckDigit(const std::int32_t* characters, int count, bool skip_fillers) {
  return CheckDigit(characters, count, skip_fillers);
}

wchar_t ComputeMrzCheckDigit(const std::uint32_t* characters, int count, bool skip_fillers) {
  return CheckDigit(characters, count, skip_fillers);
}

bool ContainsMrzChar(const std::wstring& characters, wchar_t character) {
  return characters.find(character) != std::wstring::npos;
}

}  // namespace qz::ocr
