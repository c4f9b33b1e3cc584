#include "ocr/ocr_string_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qz::ocr {

namespace {

struct Extent {
  std::int64_t left = 0;
  std::int64_t height = 0;
  std::int64_t centre = 0;
};

Extent ExtentOf(const OcrString& string) {
  if (string.cells.empty()) return {};
  std::int64_t left = INT64_MAX;
  std::int64_t top = INT64_MAX;
  std::int64_t bottom = INT64_MIN;
  for (const OcrCell& cell : string.cells) {
    for (const auto& point : {cell.quad.a, cell.quad.b, cell.quad.c, cell.quad.d}) {
      left = std::min<std::int64_t>(left, point.x);
      top = std::min<std::int64_t>(top, point.y);
      bottom = std::max<std::int64_t>(bottom, point.y);
    }
  }
  const std::int64_t height = bottom - top;
  return {left, height, top + height / 2};
}

bool JoinsLine(const Extent& leader, const Extent& other, float centre_tolerance, float min_height_ratio) {
  const std::int64_t distance = std::llabs(leader.centre - other.centre);
  const float d = static_cast<float>(distance);
  if (!(centre_tolerance * static_cast<float>(leader.height) > d)) return false;
  if (!(centre_tolerance * static_cast<float>(other.height) > d)) return false;
  const std::int64_t low = std::min(leader.height, other.height);
  const std::int64_t high = std::max(leader.height, other.height);
  if (high <= 0) return false;
  return static_cast<float>(low) / static_cast<float>(high) >= min_height_ratio;
}

void SortByCode(std::vector<OcrVariant>& variants) {
  std::stable_sort(variants.begin(), variants.end(),
                   [](const OcrVariant& x, const OcrVariant& y) { return x.value < y.value; });
}

void SortByConfidence(std::vector<OcrVariant>& variants) {
  std::stable_sort(variants.begin(), variants.end(),
                   [](const OcrVariant& x, const OcrVariant& y) { return x.confidence > y.confidence; });
}

}  // namespace

std::vector<std::vector<OcrString>> GroupStringsIntoLines(std::vector<OcrString>& strings, float centre_tolerance,
                                                          float min_height_ratio) {
  std::vector<std::vector<OcrString>> lines;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    std::vector<OcrString> line{strings[i]};
    const Extent leader = ExtentOf(strings[i]);
    for (std::size_t j = strings.size(); j-- > 0;) {
      if (j == i) continue;
      if (!JoinsLine(leader, ExtentOf(strings[j]), centre_tolerance, min_height_ratio)) continue;
      line.push_back(std::move(strings[j]));
      strings.erase(strings.begin() + static_cast<std::ptrdiff_t>(j));
      if (j < i) --i;
    }
    std::sort(line.begin(), line.end(),
              [](const OcrString& x, const OcrString& y) { return ExtentOf(x).left < ExtentOf(y).left; });
    lines.push_back(std::move(line));
  }
  return lines;
}

OcrCell MergeCells(OcrCell& a, OcrCell& b, float weight_a, float weight_b) {
  SortByCode(a.variants);
  SortByCode(b.variants);
  OcrCell merged;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.variants.size() && j < b.variants.size()) {
    const OcrVariant& x = a.variants[i];
    const OcrVariant& y = b.variants[j];
    if (x.value == y.value) {
      merged.variants.push_back({x.value, weight_a * x.confidence + weight_b * y.confidence, 0.0f});
      ++i;
      ++j;
    } else if (x.value < y.value) {
      merged.variants.push_back({x.value, weight_a * x.confidence, 0.0f});
      ++i;
    } else {
      merged.variants.push_back({y.value, weight_b * y.confidence, 0.0f});
      ++j;
    }
  }
  for (; i < a.variants.size(); ++i) merged.variants.push_back({a.variants[i].value, weight_a * a.variants[i].confidence, 0.0f});
  for (; j < b.variants.size(); ++j) merged.variants.push_back({b.variants[j].value, weight_b * b.variants[j].confidence, 0.0f});
  SortByConfidence(a.variants);
  SortByConfidence(b.variants);
  float sum = 0.0f;
  for (const OcrVariant& variant : merged.variants) sum += variant.confidence;
  if (sum > 0.0f) {
    for (OcrVariant& variant : merged.variants) variant.confidence /= sum;
  }
  SortByConfidence(merged.variants);
  merged.confidence = 1.0f;
  return merged;
}

OcrString MergeStrings(OcrString& a, OcrString& b, float weight_a, float weight_b) {
  OcrString merged;
  const std::size_t common = std::min(a.cells.size(), b.cells.size());
  for (std::size_t k = 0; k < common; ++k) merged.cells.push_back(MergeCells(a.cells[k], b.cells[k], weight_a, weight_b));
  const OcrString& longer = a.cells.size() > common ? a : b;
  for (std::size_t k = common; k < longer.cells.size(); ++k) merged.cells.push_back(longer.cells[k]);
  return merged;
}

}  // namespace qz::ocr
