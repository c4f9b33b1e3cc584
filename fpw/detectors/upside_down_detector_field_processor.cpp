#include "fpw/detectors/upside_down_detector_field_processor.h"

#include <stdexcept>

#include "fpw/network_field_input.h"

namespace qz::fpw {

std::unique_ptr<FieldProcessingWorkflowSession> UpsideDownDetectorFieldProcessor::SpawnSession(
    const SessionOptionsPtr& options) const {
  return std::make_unique<UpsideDownDetectorFieldProcessorSession>(options, laapl_, nn_threshold_);
}

std::unique_ptr<FieldProcessingWorkflow> UpsideDownDetectorFieldProcessor::Create(const qz::yajl::Node& settings,
                                                                                  const qz::arch::FilePath& path) const {
  return std::make_unique<UpsideDownDetectorFieldProcessor>(settings, path);
}

void UpsideDownDetectorFieldProcessorSession::WriteVerdict(qz::ocr::OcrField& field, const PixImg& output) const {
  const std::span<const float> row = FirstOutputRow(output);
  if (row.size() < 2)
    throw std::runtime_error("UpsideDownDetectorFieldProcessorSession: the network output holds fewer than two values");
  field.attributes["upside_down"] = std::string(1, row[1] > row[0] ? '1' : '0');
}

}  // namespace qz::fpw
