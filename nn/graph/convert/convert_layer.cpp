// The data-type conversion layer.

#include "nn/graph/convert_layer.h"

#include <string>

#include "nn/graph/layer_factory.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

template <DataType Src, DataType Dst>
ConvertLayer<Src, Dst>::ConvertLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                     const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  type = "convert";
  dtSrc = Src;
  dtDst = Dst;
  if constexpr (kToS5) {
    outputBins = description.MaybeChild("output_bins").AsInt();
    NNAssert(description.HasChild("input_bounds"), "ConvertLayer");
    const qz::yajl::Node bounds = description.Child("input_bounds");
    inputBounds = {bounds.At(0).AsFloat(), bounds.At(1).AsFloat()};
  }
}

template <DataType Src, DataType Dst>
ConvertLayer<Src, Dst>::~ConvertLayer() = default;

template <DataType Src, DataType Dst>
int ConvertLayer<Src, Dst>::run(TensorMap& tensors, bool inference) const {
  static const std::string kNone;
  const IMatrix2* input = tensors.at(inputNames.empty() ? kNone : inputNames.front());
  IMatrix2* output = tensors.at(name);
  const char* where = inference ? "infer_fprop_" : "train_fprop_";
  const std::string prefix = std::string("LayerConvert::") + where;
  NNAssertMsg(input != nullptr && input->dataType() == Src, where, prefix + ": Input data type does not match!");
  NNAssertMsg(output != nullptr && output->dataType() == Dst, where, prefix + ": Output data type does not match!");
  if constexpr (Dst != DataType::Real32) {
    // LinQuantU8: from the input's own range, so every pass adapts to its
    // data; LinQuantS5: from the configured bounds and levels.
    output->calculateQuantParams<Src, Dst>(*input, inference, inputBounds.data(), outputBins);
  }
  output->convertMatrix<Src, Dst>(*input, inference);
  return 0;
}

template <DataType Src, DataType Dst>
int ConvertLayer<Src, Dst>::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  return run(tensors, true);
}

template <DataType Src, DataType Dst>
int ConvertLayer<Src, Dst>::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  return run(tensors, false);
}

template <DataType Src, DataType Dst>
int ConvertLayer<Src, Dst>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  static const std::string kNone;
  const auto found = tensors.find(getGradName(inputNames.empty() ? kNone : inputNames.front()));
  const IMatrix2* outputGrad = tensors.at(getGradName());
  if (found == tensors.end() || found->second == nullptr) return 0;
  NNAssert(outputGrad != nullptr, "bprop_");
  found->second->copyFrom(*outputGrad);
  return 0;
}

template <DataType Src, DataType Dst>
void ConvertLayer<Src, Dst>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                             PropagationInfo&) const {
  static const std::string kNone;
  output = entry.inputShapes.at(inputNames.empty() ? kNone : inputNames.front());
}

template <DataType Src, DataType Dst>
void ConvertLayer<Src, Dst>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                             const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  if constexpr (kToS5) {
    emitter.Field("output_bins", outputBins);
    // The bounds pass the emitter's finiteness check too: a NaN never
    // reaches the text.
    emitter.Key("input_bounds");
    emitter.OpenArray();
    emitter.Float(inputBounds[0]);
    emitter.Float(inputBounds[1]);
    emitter.CloseArray();
  }
}

template class ConvertLayer<DataType::Real32, DataType::LinQuantU8>;
template class ConvertLayer<DataType::Real32, DataType::LinQuantS5>;
template class ConvertLayer<DataType::LinQuantI32, DataType::LinQuantU8>;
template class ConvertLayer<DataType::LinQuantI32, DataType::LinQuantS5>;
template class ConvertLayer<DataType::LinQuantU8, DataType::Real32>;
template class ConvertLayer<DataType::LinQuantI32, DataType::Real32>;
template class ConvertLayer<DataType::LinQuantS5, DataType::Real32>;

void RegisterConvertLayers() {
  const auto add = [](DataType src, DataType dst, LayerCreator create) {
    RegisterLayerType("convert", src, dst, create);
  };
  using D = DataType;
  add(D::Real32, D::LinQuantU8, LayerCreatorOf<ConvertLayer<D::Real32, D::LinQuantU8>>());
  add(D::Real32, D::LinQuantS5, LayerCreatorOf<ConvertLayer<D::Real32, D::LinQuantS5>>());
  add(D::LinQuantI32, D::LinQuantU8, LayerCreatorOf<ConvertLayer<D::LinQuantI32, D::LinQuantU8>>());
  add(D::LinQuantI32, D::LinQuantS5, LayerCreatorOf<ConvertLayer<D::LinQuantI32, D::LinQuantS5>>());
  add(D::LinQuantU8, D::Real32, LayerCreatorOf<ConvertLayer<D::LinQuantU8, D::Real32>>());
  add(D::LinQuantI32, D::Real32, LayerCreatorOf<ConvertLayer<D::LinQuantI32, D::Real32>>());
  add(D::LinQuantS5, D::Real32, LayerCreatorOf<ConvertLayer<D::LinQuantS5, D::Real32>>());
}

}  // namespace nnalgebra
