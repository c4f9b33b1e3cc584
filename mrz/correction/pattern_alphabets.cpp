#include "mrz/mrz_wrdgen_patterns.h"

namespace qz::ocr {

namespace {

constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr wchar_t kDigits[] = L"0123456789";

}  // namespace

const std::map<wchar_t, std::wstring>& WrdgenPatternAlphabets() {
  static const std::map<wchar_t, std::wstring> alphabets = {
      {L'#', kDigits},
      {L'$', std::wstring(kLetters) + L"<"},
      {L'*', std::wstring(kLetters) + kDigits + L"<"},
      {L'<', L"<"},
      {L'?', std::wstring(kDigits) + L"<"},
      {L'@', kLetters},
      {L'^', std::wstring(kLetters) + kDigits},
  };
  return alphabets;
}

const std::wstring* FindWrdgenPatternAlphabet(std::int32_t pattern_character) {
  const auto& alphabets = WrdgenPatternAlphabets();
  const auto found = alphabets.find(static_cast<wchar_t>(pattern_character));
  return found == alphabets.end() ? nullptr : &found->second;
}

bool MatchesWrdgenPattern(std::int32_t pattern_character, std::int32_t code) {
  const std::wstring* alphabet = FindWrdgenPatternAlphabet(pattern_character);
  if (alphabet == nullptr) return code == pattern_character;
  return alphabet->find(static_cast<wchar_t>(code)) != std::wstring::npos;
}

}  // namespace qz::ocr
