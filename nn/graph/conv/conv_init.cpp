// Fresh parameters of a convolution layer for training: the same for the
// seven pairs, always float.

#include "nn/graph/conv_layer.h"
#include "nn/graph/internal/conv_window.h"
#include "nn/graph/internal/parameter_init.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

template <DataType Tin, DataType Tout>
void ConvLayer<Tin, Tout>::makeWeights(PropagationInfo& info, const qz::yajl::Node& description) {
  NNAssertMsg(!(initW < 0.0f), "makeWeights", "Not implemented");
  NNAssert(groups != 0 && inChannels % groups == 0, "makeWeights");
  NNAssert(inChannels != -1, "makeWeights");
  const auto fanIn = static_cast<std::uint64_t>(patchLength());
  std::unique_ptr<CPUMatrixFloat> value =
      internal::ParameterTensor(fanIn, static_cast<std::uint64_t>(filterCount));
  if (hasInitWConst) {
    value->fill(initWConst);
  } else {
    internal::FillWeights(*value, info.initDistribution, internal::ScaledSpread(initW, fanIn));
  }
  weightsRecord = internal::TrainingRecord(std::move(value), description, "epsW", "momW");
}

template <DataType Tin, DataType Tout>
void ConvLayer<Tin, Tout>::makeBiases(PropagationInfo& info, const qz::yajl::Node& description) {
  const auto filters = static_cast<std::uint64_t>(filterCount);
  std::unique_ptr<CPUMatrixFloat> value = internal::ParameterTensor(filters, 1);
  if (hasInitBConst) {
    value->fill(initBConst);
  } else {
    internal::FillBiases(*value, info.initDistribution, internal::ScaledSpread(initW, filters));
  }
  std::shared_ptr<Weights> record = internal::TrainingRecord(std::move(value), description, "epsB", "momB");
  if (!withBias) record->value->zeroFill();
  biasesRecord = std::move(record);
}

#define QZ_CONV_INIT(In, Out)                                                                              \
  template void ConvLayer<DataType::In, DataType::Out>::makeWeights(PropagationInfo&, const qz::yajl::Node&); \
  template void ConvLayer<DataType::In, DataType::Out>::makeBiases(PropagationInfo&, const qz::yajl::Node&);
QZ_CONV_PAIRS(QZ_CONV_INIT)
#undef QZ_CONV_INIT

}  // namespace nnalgebra
