#pragma once
// What the two neural field classifiers ("script_detector",
// "upside_down_detector") share: the network, its threshold and the session
// that prepares the field image, runs the network and hands its output to the
// class's verdict. Neither recognises text nor changes the field's image,
// quadrangle or confidence; a verdict is an OCR attribute of the field.
//
// Settings: "nn_threshold" (number, 0.5, kept as float), "layer_applier" (the
// network applier's configuration, relative paths against the component's
// path; absent: no network, and the session leaves the field alone).
//
// The processor is immutable after construction; its sessions share the
// network (which applies from several threads at once) and keep nothing
// between calls.

#include <memory>
#include <string>

#include "fpw/field_processing_workflow.h"
#include "nn/laapl/layer_applier.h"

namespace qz::fpw {

class NeuralFieldClassifier : public FieldProcessingWorkflow {
 public:
  // The node's errors for a wrong "nn_threshold"; the applier's configuration
  // errors pass through.
  NeuralFieldClassifier(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  const std::shared_ptr<const qz::laapl::LayerApplier>& GetLayerApplier() const { return laapl_; }
  float GetThreshold() const { return nn_threshold_; }

 protected:
  std::shared_ptr<const qz::laapl::LayerApplier> laapl_;
  float nn_threshold_ = 0.5f;
};

class NeuralFieldClassifierSession : public FieldProcessingWorkflowSession {
 public:
  NeuralFieldClassifierSession(const SessionOptionsPtr& options, std::shared_ptr<const qz::laapl::LayerApplier> laapl,
                               float nn_threshold);

  // A field whose attribute "empty" is exactly "true" gets the value "0" and
  // nothing else. Otherwise, with a network, the lead overlay of the field's
  // images (paddings included) goes through the network with mirrored
  // margins of the network's input padding, and the verdict is written.
  // Failures are exceptions that leave the field as it was.
  void ProcessField(PhysicalField& field, const std::unique_ptr<DocumentField>& document_field, const PixImg& image,
                    std::shared_ptr<qz::fe::DocFeaturesInfo> features) override;

 protected:
  // Writes the class's attribute from the network's first output.
  virtual void WriteVerdict(qz::ocr::OcrField& field, const PixImg& output) const = 0;

  std::shared_ptr<const qz::laapl::LayerApplier> laapl_;
  float nn_threshold_;
};

}  // namespace qz::fpw
