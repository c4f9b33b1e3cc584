#include "ocr/levenshtein_alignment.h"

#include <algorithm>
#include <cstdint>

namespace qz::ocr {

namespace {

enum class Step : std::uint8_t { kSubstitution, kInsertion, kDeletion };

bool Matches(const OcrVariant& variant, char32_t code) {
  return variant.value == static_cast<std::uint16_t>(code & 0xFFFFu);
}

// The cost of reading the (sorted) cell as the character.
float SubstitutionCost(const OcrCell& cell, char32_t code) {
  for (const OcrVariant& variant : cell.variants) {
    if (Matches(variant, code)) return cell.variants.front().confidence - variant.confidence;
  }
  return 1.0f;
}

}  // namespace

LevenshteinAlignment AlignToCandidate(const OcrString& input, const std::u32string& candidate,
                                      float substitution_weight, float insertion_base_penalty,
                                      float insertion_streak_penalty, float deletion_base_penalty,
                                      float deletion_streak_penalty) {
  const OcrString sorted = OcrString::SortedByConfidence(input);
  const std::size_t n = sorted.cells.size();
  const std::size_t m = candidate.size();
  const std::size_t width = m + 1;
  std::vector<float> cost((n + 1) * width);
  std::vector<Step> step((n + 1) * width, Step::kSubstitution);
  for (std::size_t j = 1; j <= m; ++j) {
    cost[j] = (insertion_base_penalty - insertion_streak_penalty) + static_cast<float>(j) * insertion_streak_penalty;
    step[j] = Step::kInsertion;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    cost[i * width] =
        (deletion_base_penalty - deletion_streak_penalty) + static_cast<float>(i) * deletion_streak_penalty;
    step[i * width] = Step::kDeletion;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    const OcrCell& cell = sorted.cells[i - 1];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t at = i * width + j;
      const std::size_t left = at - 1;
      const std::size_t up = at - width;
      const float insertion =
          cost[left] + (step[left] == Step::kInsertion ? insertion_streak_penalty : insertion_base_penalty);
      const float deletion =
          cost[up] + (step[up] == Step::kDeletion ? deletion_streak_penalty : deletion_base_penalty);
      const float substitution = cost[up - 1] + SubstitutionCost(cell, candidate[j - 1]);
      if (std::min(insertion, deletion) >= substitution) {
        cost[at] = substitution;
        step[at] = Step::kSubstitution;
      } else if (insertion <= std::min(deletion, substitution)) {
        cost[at] = insertion;
        step[at] = Step::kInsertion;
      } else {
        cost[at] = deletion;
        step[at] = Step::kDeletion;
      }
    }
  }

  LevenshteinAlignment result;
  result.penalty = cost[n * width + m];
  for (std::size_t i = n, j = m; i > 0 || j > 0;) {
    switch (step[i * width + j]) {
      case Step::kInsertion: --j; break;
      case Step::kDeletion: --i; break;
      case Step::kSubstitution:
        result.pairs.emplace_back(i - 1, j - 1);
        --i;
        --j;
        break;
    }
  }
  std::reverse(result.pairs.begin(), result.pairs.end());

  std::size_t cursor = 0;
  result.corrected.cells.reserve(m);
  for (std::size_t j = 0; j < m; ++j) {
    const std::uint16_t code = static_cast<std::uint16_t>(candidate[j] & 0xFFFFu);
    OcrCell cell;
    if (cursor < result.pairs.size() && result.pairs[cursor].second == j) {
      cell = sorted.cells[result.pairs[cursor].first];
      OcrVariant* chosen = nullptr;
      for (OcrVariant& variant : cell.variants) {
        variant.confidence *= 1.0f - substitution_weight;
        if (variant.value == code) chosen = &variant;
      }
      if (chosen != nullptr) {
        chosen->confidence += substitution_weight;
      } else {
        cell.variants.push_back({code, substitution_weight, 0.0f});
      }
      ++cursor;
    } else {
      cell.variants.push_back({code, 1.0f, 0.0f});
      cell.confidence = 1.0f;
    }
    std::stable_sort(cell.variants.begin(), cell.variants.end(),
                     [](const OcrVariant& x, const OcrVariant& y) { return x.confidence > y.confidence; });
    result.corrected.cells.push_back(std::move(cell));
  }
  return result;
}

}  // namespace qz::ocr
