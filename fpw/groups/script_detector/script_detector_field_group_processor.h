#pragma once
// "script_detector" (field group): one handwriting verdict for several
// fields. The script detector's network runs over each listed field of
// non-zero weight (its image without the top and bottom paddings, grey,
// x 1/255, at the network's input height, without margins); the first
// output-width values of each output's first row are pooled, each field's
// sum multiplied by its weight, and the weighted total divided by the number
// of pooled values (weights are not normalised: weight 2 doubles a field's
// share). Every listed field present, of weight 0 too, gets the attribute
// "script": "true" when that mean is strictly above "nn_threshold", else
// "false" (NaN: "false"). Nothing is written when no value was pooled, or
// without a network; any failure leaves every field as it was.
//
// Settings: "group_name" (required, kept), "input_fields" (required) {name:
// weight}, "nn_threshold" (0.5), "layer_applier" (the network; absent: none).

#include <map>
#include <memory>
#include <string>

#include "fpw/field_group_processing_workflow.h"
#include "nn/laapl/layer_applier.h"

namespace tolvex_internal {

class ScriptDetectorFieldGroupProcessor final : public FieldGroupProcessingWorkflow {
 public:
  ScriptDetectorFieldGroupProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "script_detector"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override;
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override;

  const std::map<std::string, float>& GetInputFields() const { return input_fields_; }
  float GetThreshold() const { return nn_threshold_; }

 private:
  std::string group_name_;
  std::map<std::string, float> input_fields_;
  std::shared_ptr<const qz::laapl::LayerApplier> laapl_;
  float nn_threshold_ = 0.5f;
};

class ScriptDetectorFieldGroupProcessorSession final : public FieldGroupProcessingWorkflowSession {
 public:
  ScriptDetectorFieldGroupProcessorSession(std::shared_ptr<qz::css::CommonSessionSettings> settings,
                                           std::string group_name, std::map<std::string, float> input_fields,
                                           std::shared_ptr<const qz::laapl::LayerApplier> laapl, float nn_threshold);

  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentTemplate>& tpl,
                         const std::unique_ptr<DocumentFieldGroup>& group, const PixImg& image) override;

 private:
  std::string group_name_;
  std::map<std::string, float> input_fields_;
  std::shared_ptr<const qz::laapl::LayerApplier> laapl_;
  float nn_threshold_;
};

}  // namespace tolvex_internal
