#pragma once
// The one loader of trigram dictionary files (one serialised
// pb.TrigramDictionary message, the whole file). Every reader of these files
// takes them through it, so all agree on what a file means: the alphabet must
// list each character once, in strictly ascending UTF-16 code order (text
// order and code order then number the characters alike), without characters
// above U+FFFF; keys are not negative, there are at least as many values as
// keys, keys need a non-empty alphabet, and the alphabet is bounded so that a
// dense N^3 table fits in memory.
//
// Refusals are std::runtime_error "Trigram dictionary \"<path>\": <defect>".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arch/file_path.h"

namespace qz::ocr {

// The default bound of the alphabet: 256 characters make a table of 128 MiB
// of doubles.
inline constexpr std::size_t kMaxTrigramAlphabet = 256;

struct TrigramDictionaryModel {
  std::vector<std::uint16_t> alphabet;  // ascending codes
  std::vector<std::int32_t> keys;       // each >= 0
  std::vector<double> values;           // values.size() >= keys.size()
};

// From the bytes of a file (`name` names it in errors).
TrigramDictionaryModel ParseTrigramDictionary(const std::string& bytes, const std::string& name,
                                              std::size_t max_alphabet = kMaxTrigramAlphabet);
TrigramDictionaryModel LoadTrigramDictionary(const arch::FilePath& path,
                                             std::size_t max_alphabet = kMaxTrigramAlphabet);

}  // namespace qz::ocr
