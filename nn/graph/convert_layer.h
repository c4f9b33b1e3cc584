#pragma once
// The data-type conversion layer ("convert"): its output is its one input in
// another element type, of the same shape. Seven instances exist:
//   Real32 -> LinQuantU8, LinQuantI32 -> LinQuantU8: parameters from the
//     input's own value range, on every pass;
//   Real32 -> LinQuantS5, LinQuantI32 -> LinQuantS5: parameters from the
//     description's "input_bounds" [lower, upper] and "output_bins";
//   LinQuantU8, LinQuantS5, LinQuantI32 -> Real32: dequantisation.
// The layer takes no scratch memory and has no weights.

#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

template <DataType Src, DataType Dst>
class ConvertLayer final : public AbstractLayer {
 public:
  static constexpr bool kToS5 = Dst == DataType::LinQuantS5;

  // The LinQuantS5 instances read "output_bins" (required integer) and
  // "input_bounds" (required: fails at "ConvertLayer" without it).
  ConvertLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~ConvertLayer() override;

  // Type checks ("LayerConvert::infer_fprop_: Input data type does not
  // match!" and its "Output" twin, at "infer_fprop_"), then the conversion.
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  // The same checks at "train_fprop_"; the conversions refuse training.
  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // Copies the output gradient into the input gradient when the map has one.
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // The output shape is the input's shape object itself.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  // The common keys; the LinQuantS5 instances add "output_bins" and
  // "input_bounds".
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

  float getLowerBound() const { return inputBounds[0]; }
  float getUpperBound() const { return inputBounds[1]; }
  std::int32_t getOutputBins() const { return outputBins; }

 private:
  int run(TensorMap& tensors, bool inference) const;
};

// Registers the seven instances with the layer factory.
void RegisterConvertLayers();

}  // namespace nnalgebra
