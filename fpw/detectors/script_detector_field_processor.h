#pragma once
// "script_detector": whether a field's text is handwriting. The attribute
// "hand_writing" becomes "1" when the mean of the first output-width values
// of the network's first output row is strictly above "nn_threshold", else
// "0" (a mean that is not a number, as of an empty output, gives "0").

#include <memory>
#include <string>

#include "fpw/detectors/neural_field_classifier.h"

namespace qz::fpw {

class ScriptDetectorFieldProcessor final : public NeuralFieldClassifier {
 public:
  using NeuralFieldClassifier::NeuralFieldClassifier;
  std::string GetName() const override { return "script_detector"; }
  std::unique_ptr<FieldProcessingWorkflowSession> SpawnSession(const SessionOptionsPtr& options) const override;
  std::unique_ptr<FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;
};

class ScriptDetectorFieldProcessorSession final : public NeuralFieldClassifierSession {
 public:
  using NeuralFieldClassifierSession::NeuralFieldClassifierSession;

 private:
  void WriteVerdict(qz::ocr::OcrField& field, const PixImg& output) const override;
};

// The mean score of a network output: the first output-width values of its
// first row summed in order in single precision, divided by the width.
float ScriptScore(const PixImg& output);

}  // namespace qz::fpw
