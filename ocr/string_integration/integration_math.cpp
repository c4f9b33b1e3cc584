#include "ocr/string_integration/integration_math.h"

#include <algorithm>

namespace qz::ocr::integration {

float WeightedMean(float a, float wa, float b, float wb, float na, float nb) {
  if (wa + wb > 0.0f) return (a * wa + b * wb) / (wa + wb);
  if (na + nb > 0.0f) return (a * na + b * nb) / (na + nb);
  return (a + b) / 2.0f;
}

void MakeFinite(OcrString& string) {
  for (OcrCell& cell : string.cells) {
    cell.confidence = Finite(cell.confidence);
    for (OcrVariant& variant : cell.variants) {
      variant.confidence = Finite(variant.confidence);
      variant.score = Finite(variant.score);
    }
  }
}

void MakeFinite(ConfidenceInfo& trail) {
  for (ConfidenceEntry& entry : trail.entries) {
    entry.self_confidence = Finite(entry.self_confidence);
    entry.cumulative_confidence = Finite(entry.cumulative_confidence);
  }
}

void SortVariantsByCode(std::vector<OcrVariant>& variants) {
  std::stable_sort(variants.begin(), variants.end(),
                   [](const OcrVariant& a, const OcrVariant& b) { return a.value < b.value; });
}

void SortVariantsByConfidence(std::vector<OcrVariant>& variants) {
  std::stable_sort(variants.begin(), variants.end(),
                   [](const OcrVariant& a, const OcrVariant& b) { return MoreConfident(a.confidence, b.confidence); });
}

void NormaliseConfidences(std::vector<OcrVariant>& variants) {
  float sum = 0.0f;
  for (const OcrVariant& variant : variants) sum += variant.confidence;
  if (!(sum > 0.0f)) return;
  for (OcrVariant& variant : variants) variant.confidence /= sum;
}

float MeanTopMargin(const OcrString& string) {
  float total = 0.0f;
  std::size_t cells = 0;
  for (const OcrCell& cell : string.cells) {
    if (cell.variants.size() < 2) continue;
    float first = -INFINITY;
    float second = -INFINITY;
    for (const OcrVariant& variant : cell.variants) {
      const float confidence = Rank(variant.confidence);
      if (confidence > first) {
        second = first;
        first = confidence;
      } else if (confidence > second) {
        second = confidence;
      }
    }
    total += Finite(first - second);
    ++cells;
  }
  return cells == 0 ? 0.0f : total / static_cast<float>(cells);
}

void RecomputeCumulative(std::vector<ConfidenceEntry>& entries) {
  for (std::size_t k = 0; k < entries.size(); ++k) {
    entries[k].cumulative_confidence =
        k == 0 ? entries[k].self_confidence : entries[k - 1].cumulative_confidence * entries[k].self_confidence;
  }
}

bool SameTrailNames(const std::vector<ConfidenceEntry>& a, const std::vector<ConfidenceEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].class_name != b[k].class_name || a[k].type_name != b[k].type_name) return false;
  }
  return true;
}

}  // namespace qz::ocr::integration
