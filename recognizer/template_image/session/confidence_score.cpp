// The recognition confidence of a template's fields: a statistic of each
// field's character confidences, then one over the fields.

#include <algorithm>

#include "common/utf_conversions.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

namespace {

// The cell's variants by confidence, highest first, equal ones in stored
// order. A cell without variants reads as confidence 0 (no evidence).
std::vector<qz::ocr::OcrVariant> Ranked(const qz::ocr::OcrCell& cell) {
  std::vector<qz::ocr::OcrVariant> ranked = cell.variants;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const qz::ocr::OcrVariant& a, const qz::ocr::OcrVariant& b) { return a.confidence > b.confidence; });
  return ranked;
}

float BestConfidence(const qz::ocr::OcrCell& cell) {
  if (cell.variants.empty()) return 0.0f;
  return Ranked(cell).front().confidence;
}

std::vector<float> BestConfidences(const std::vector<qz::ocr::OcrCell>& cells) {
  std::vector<float> values;
  values.reserve(cells.size());
  for (const qz::ocr::OcrCell& cell : cells) values.push_back(BestConfidence(cell));
  return values;
}

float MedianOfSorted(const std::vector<float>& sorted) {
  const std::size_t n = sorted.size();
  if (n == 0) return 0.0f;
  if (n % 2 == 1) return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0f;
}

}  // namespace

float TemplateImageIntegratorSession::ComputeFieldMeanConfidence(const std::vector<qz::ocr::OcrCell>& cells) const {
  if (cells.empty()) return 0.0f;
  float sum = 0.0f;
  for (float c : BestConfidences(cells)) sum += c;
  return sum / static_cast<float>(cells.size());
}

float TemplateImageIntegratorSession::ComputeFieldMedianConfidence(const std::vector<qz::ocr::OcrCell>& cells) const {
  std::vector<float> values = BestConfidences(cells);
  std::sort(values.begin(), values.end());
  return MedianOfSorted(values);
}

float TemplateImageIntegratorSession::ComputeFieldOffsetConfidence(const std::vector<qz::ocr::OcrCell>& cells,
                                                                   const std::string& name) const {
  if (cells.empty()) return 0.0f;
  const TemplateFieldRequirements& r = Requirements();
  const auto groups = r.field_match_groups.find(name);
  std::vector<float> kept;
  for (const qz::ocr::OcrCell& cell : cells) {
    bool skipped = false;
    if (cell.variants.size() >= 2 && groups != r.field_match_groups.end() && !groups->second.empty()) {
      const std::vector<qz::ocr::OcrVariant> ranked = Ranked(cell);
      const std::string best = qz::common::Utf16CharToUtf8(ranked[0].value);
      const std::string second = qz::common::Utf16CharToUtf8(ranked[1].value);
      for (const std::int32_t index : groups->second) {
        if (index < 0 || static_cast<std::size_t>(index) >= r.match_groups.size()) continue;
        const std::string& group = r.match_groups[static_cast<std::size_t>(index)];
        if (group.find(best) == std::string::npos) continue;
        skipped = group.find(second) != std::string::npos;
        break;
      }
    }
    if (!skipped) kept.push_back(BestConfidence(cell));
  }
  std::sort(kept.begin(), kept.end());
  const auto offset = r.worst_character_offsets.find(name);
  const std::int64_t h = offset != r.worst_character_offsets.end() ? offset->second : 0;
  const std::int64_t j = std::min<std::int64_t>(h, static_cast<std::int64_t>(kept.size()) - 1);
  return j >= 0 ? kept[static_cast<std::size_t>(j)] : 0.0f;
}

float TemplateImageIntegratorSession::ComputeConfidenceScore(const PhysicalFieldPointerMap& fields) const {
  if (fields.empty()) return 1.5f;
  float score = 1.0f;
  std::vector<float> scores;
  for (const auto& [name, field] : fields) {
    const std::vector<qz::ocr::OcrCell>& cells = field->GetOcrField().value.cells;
    float s = 0.0f;
    switch (shot_integrator_params_.confidence_single_field_calc_type) {
      case ConfidenceCalcType::Minimum:
        s = 10.0f;
        for (float c : BestConfidences(cells)) s = std::min(s, c);
        break;
      case ConfidenceCalcType::Median:
        s = ComputeFieldMedianConfidence(cells);
        break;
      case ConfidenceCalcType::Offset:
        s = ComputeFieldOffsetConfidence(cells, name);
        break;
      case ConfidenceCalcType::Mean:
        s = ComputeFieldMeanConfidence(cells);
        break;
    }
    scores.push_back(s);
    score = std::min(score, s);
  }
  std::sort(scores.begin(), scores.end());
  switch (shot_integrator_params_.conf_full_tpl_calc_type_) {
    case ConfidenceCalcType::Minimum:
      return score;
    case ConfidenceCalcType::Median:
      return MedianOfSorted(scores);
    case ConfidenceCalcType::Mean: {
      float sum = 0.0f;
      for (float s : scores) sum += s;
      return sum / static_cast<float>(scores.size());
    }
    case ConfidenceCalcType::Offset:
      return scores.size() >= 4 ? scores[2] : score;
  }
  return score;
}

}  // namespace tolvex_internal
