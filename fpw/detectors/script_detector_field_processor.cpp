#include "fpw/detectors/script_detector_field_processor.h"

#include <algorithm>
#include <cstddef>

#include "fpw/network_field_input.h"

namespace qz::fpw {

std::unique_ptr<FieldProcessingWorkflowSession> ScriptDetectorFieldProcessor::SpawnSession(
    const SessionOptionsPtr& options) const {
  return std::make_unique<ScriptDetectorFieldProcessorSession>(options, laapl_, nn_threshold_);
}

std::unique_ptr<FieldProcessingWorkflow> ScriptDetectorFieldProcessor::Create(const qz::yajl::Node& settings,
                                                                              const qz::arch::FilePath& path) const {
  return std::make_unique<ScriptDetectorFieldProcessor>(settings, path);
}

float ScriptScore(const PixImg& output) {
  const std::span<const float> row = FirstOutputRow(output);
  const std::size_t count = std::min(row.size(), static_cast<std::size_t>(output.width > 0 ? output.width : 0));
  float sum = 0.0f;
  for (std::size_t i = 0; i < count; ++i) sum += row[i];
  return sum / static_cast<float>(output.width);
}

void ScriptDetectorFieldProcessorSession::WriteVerdict(qz::ocr::OcrField& field, const PixImg& output) const {
  // A NaN score compares false.
  field.attributes["hand_writing"] = std::string(1, ScriptScore(output) > nn_threshold_ ? '1' : '0');
}

}  // namespace qz::fpw
