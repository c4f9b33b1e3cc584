#pragma once
// The pattern alphabets of the word-generator postprocessors: in a pattern of
// an MRZ field, one character per position, these characters stand for a set
// of characters and every other character for itself:
//   '@' a letter A-Z                 '#' a digit 0-9
//   '<' the filler                   '?' a digit or the filler
//   '$' a letter or the filler       '^' a letter or a digit
//   '*' a letter, a digit or the filler
// (Type matching of whole MRZ lines has its own, different classes:
// mrz/mrz_type_matching.h.)

#include <cstdint>
#include <map>
#include <string>

namespace qz::ocr {

// Pattern character -> the characters it stands for.
const std::map<wchar_t, std::wstring>& WrdgenPatternAlphabets();
// The alphabet of a pattern character, or null when it stands for itself.
const std::wstring* FindWrdgenPatternAlphabet(std::int32_t pattern_character);
// Whether `code` fits the pattern character.
bool MatchesWrdgenPattern(std::int32_t pattern_character, std::int32_t code);

}  // namespace qz::ocr
