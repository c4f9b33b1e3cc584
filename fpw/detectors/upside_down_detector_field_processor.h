#pragma once
// "upside_down_detector": whether a field image stands on its head. The
// attribute "upside_down" becomes "1" when the second value of the network's
// first output row (for a two-channel output: the second channel of the first
// pixel) is strictly greater than the first, else "0". "nn_threshold" is read
// but takes no part. An output with fewer than two values in its first row
// is std::runtime_error "UpsideDownDetectorFieldProcessorSession: the network
// output holds fewer than two values", the field unchanged.

#include <memory>
#include <string>

#include "fpw/detectors/neural_field_classifier.h"

namespace qz::fpw {

class UpsideDownDetectorFieldProcessor final : public NeuralFieldClassifier {
 public:
  using NeuralFieldClassifier::NeuralFieldClassifier;
  std::string GetName() const override { return "upside_down_detector"; }
  std::unique_ptr<FieldProcessingWorkflowSession> SpawnSession(const SessionOptionsPtr& options) const override;
  std::unique_ptr<FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;
};

class UpsideDownDetectorFieldProcessorSession final : public NeuralFieldClassifierSession {
 public:
  using NeuralFieldClassifierSession::NeuralFieldClassifierSession;

 private:
  void WriteVerdict(qz::ocr::OcrField& field, const PixImg& output) const override;
};

}  // namespace qz::fpw
