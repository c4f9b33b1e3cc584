#include <cstdint>
#include <string>

#include "mrz/mrz_lines.h"

namespace qz::ocr {

namespace {

template <typename Code>
wchar_t CheckDigit(const Code* characters, int count, bool skip_fillers) {
  static constexpr int kWeights[3] = {7, 3, 1};
  if (count < 1) return L'0';
  int sum = 0;
  int position = 0;
  for (int i = 0; i < count; ++i) {
    const auto code = static_cast<std::int64_t>(characters[i]);
    if (skip_fillers && code == kMrzFiller) continue;
    int value = 0;
    if (code >= '0' && code <= '9') value = static_cast<int>(code - '0');
    if (code >= 'A' && code <= 'Z') value = static_cast<int>(code - 'A') + 10;
    // Kept reduced so that no count of characters can overflow the sum.
    sum = (sum + value * kWeights[position]) % 10;
    position = position == 2 ? 0 : position + 1;
  }
  return static_cast<wchar_t>(L'0' + sum);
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
