#pragma once
// Aligns a recognised string with a chosen dictionary word by the weighted
// edit distance over OCR alternatives that the trie dictionary's search uses
// (nn/trie/trie_dictionary.h): substituting a cell by a character costs its
// best confidence minus the confidence of the first variant holding the
// character (1.0 when none does); a character without a cell costs the
// insertion base penalty, or the streak penalty right after another
// insertion; a cell without a character likewise the deletion penalties.
// Ties prefer substitution, then insertion, then deletion.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr {

struct LevenshteinAlignment {
  float penalty = 0.0f;  // cost of the cheapest alignment
  // One cell per character of the word: an aligned cell's copy (variants by
  // descending confidence, scaled by 1 - substitution_weight, the word's
  // character raised by substitution_weight or appended with it), or a new
  // cell of the character at confidence 1.0 for an inserted one.
  OcrString corrected;
  // The substitutions (cell index, character index), ascending.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

// Characters above U+FFFF are compared and stored by their low 16 bits.
LevenshteinAlignment AlignToCandidate(const OcrString& input, const std::u32string& candidate,
                                      float substitution_weight, float insertion_base_penalty,
                                      float insertion_streak_penalty, float deletion_base_penalty,
                                      float deletion_streak_penalty);

}  // namespace qz::ocr
