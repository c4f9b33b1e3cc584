#include "ocr/field_integration/internal/frame_weighting.h"

#include <algorithm>
#include <stdexcept>

#include "common/focus_score.h"

namespace qz::ocr::internal {

std::unique_ptr<OcrStringIntegrator> CreateStringIntegratorEntry(const yajl::Node& entry, const arch::FilePath& base) {
  if (entry.IsString()) return OcrStringIntegrator::CreateFromFile(base / entry.AsString());
  return OcrStringIntegrator::CreateFromConfig(entry, base);
}

std::unique_ptr<Rejector> CreateRejectorEntry(const yajl::Node& entry, const arch::FilePath& base) {
  if (entry.IsString()) return Rejector::CreateFromFile(base / entry.AsString());
  return Rejector::CreateFromConfig(entry, base);
}

bool IsWeightingCriterion(const std::string& criterion) {
  return criterion == "default" || criterion == "focus_score" || criterion == "conf";
}

void ThrowUndefinedCriterion(const std::string& criterion) {
  throw std::runtime_error("Undefined type of weighting criterion \"" + criterion + "\"");
}

float MeanFocusScore(const std::vector<PixImg>& images) {
  if (images.empty()) return 0.0f;
  float sum = 0.0f;
  for (const PixImg& image : images) {
    float score = 0.0f;
    if (EstimateFocusScoreWrapper(&score, image, 0.95f) != 0) score = 0.0f;
    sum += score;
  }
  return images.size() == 1 ? sum : sum / static_cast<float>(images.size());
}

float LowestBestConfidence(const OcrString& value, float empty) {
  if (value.cells.empty()) return empty;
  float lowest = 1.0f;
  for (const OcrCell& cell : value.cells) lowest = std::min(lowest, cell.GetBestByConfidence().confidence);
  return lowest;
}

OcrFieldIntegrationResult IntegratedResult(const OcrStringIntegrationResult& integrated,
                                           const OcrFieldIntegratorSession* attributes_session) {
  OcrFieldIntegrationResult result;
  result.field.value = integrated.value;
  result.field.confidence = integrated.confidence;
  if (attributes_session != nullptr) result.field.attributes = attributes_session->GetResult().field.attributes;
  result.is_terminal = integrated.is_terminal;
  result.terminal_confidence = integrated.terminal_confidence;
  result.weight = integrated.mean_weight;
  result.has_value = integrated.frame_count;
  return result;
}

}  // namespace qz::ocr::internal
