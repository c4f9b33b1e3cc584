// The forward pass of the convolution layers: the checks of the input against
// the prepared weights, the operand records and integer biases of the
// quantised pairs, the grouped pass, and the output's quantisation record.

#include <cmath>
#include <cstring>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/conv_layer.h"
#include "nn/graph/internal/conv_window.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace nnalgebra {

namespace {

// trunc(quotient) when it is a 32-bit integer; false for NaN, infinities and
// values beyond int32.
bool TruncatedRatio(float quotient, std::int32_t& ratio) {
  if (!(quotient > -2147483648.0f && quotient < 2147483648.0f)) return false;
  ratio = static_cast<std::int32_t>(quotient);
  return true;
}

// (value - zero) x ratio in 32-bit two's complement, wrapping as the
// integer arithmetic of the accumulators does.
std::int32_t WrappedBias(std::int32_t value, std::int32_t zero, std::int32_t ratio) {
  const std::uint32_t difference = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(zero);
  return static_cast<std::int32_t>(difference * static_cast<std::uint32_t>(ratio));
}

}  // namespace

template <DataType Tin, DataType Tout>
int ConvLayer<Tin, Tout>::setMultiplierQuantParams_(const std::vector<std::unique_ptr<Multiplier>>& clones,
                                                    const IMatrix2& input) const {
  if constexpr (Tin == DataType::LinQuantU8) {
    const LinQuantU8Params& x = dynamic_cast<const IMatrixLinquant8&>(input).records()[0];
    const LinQuantU8Params left{x.zero_point, x.scale, false};
    // Only the low byte of the weights' offset is their zero point.
    const LinQuantU8Params right{static_cast<std::uint8_t>(weightsZeroPoint), weightsScale, false};
    for (const auto& clone : clones) {
      if (const int rc = clone->SetLeftQuantization(left); rc < 0) return rc;
      if (const int rc = clone->SetRightQuantization(right); rc < 0) return rc;
    }
  } else if constexpr (Tin == DataType::LinQuantS5) {
    if (weightsZeroPoint != 0) return -1;
    const LinQuantS5Params& x = dynamic_cast<const IMatrixLinquantS5&>(input).records()[0];
    const LinQuantS5Params left{x.zero_point, static_cast<std::uint8_t>(inputBins_), x.scale};
    const LinQuantS5Params right{0, static_cast<std::uint8_t>(layerWeightBins_), weightsScale};
    for (const auto& clone : clones) {
      if (const int rc = clone->SetLeftQuantization(left); rc < 0) return rc;
      if (const int rc = clone->SetRightQuantization(right); rc < 0) return rc;
    }
  } else {
    (void)clones;
    (void)input;
  }
  return 0;
}

template <DataType Tin, DataType Tout>
int ConvLayer<Tin, Tout>::infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const {
  using InElement = typename Multiplier::InElement;
  using OutElement = typename Multiplier::OutElement;
  static const std::string kNone;
  const IMatrix2* input = tensors.at(inputNames.empty() ? kNone : inputNames.front());
  IMatrix2* output = tensors.at(name);
  getRuntimeInfo(info);
  if (input == nullptr || output == nullptr || multipliers_.empty()) return -1;
  // The class of a quantised input is required (std::bad_cast otherwise);
  // its records hold the operands' zero point and scale.
  if constexpr (Tin == DataType::LinQuantU8) {
    if (dynamic_cast<const IMatrixLinquant8&>(*input).records() == nullptr) return -1;
  } else if constexpr (Tin == DataType::LinQuantS5) {
    if (dynamic_cast<const IMatrixLinquantS5&>(*input).records() == nullptr) return -1;
  }
  if (input->dataType() != Tin || output->dataType() != Tout || !input->isContiguous() || !output->isContiguous())
    return -1;
  // The weights were packed for "in_c" channels: another channel count would
  // make the products read past them.
  const TensorShape& shape = input->shape();
  if (shape.N != 1 || shape.C != static_cast<std::uint64_t>(inChannels)) return -1;
  ConvPassGeometry geometry = internal::PassGeometry(*this, shape);
  geometry.chunk = chunkLength_;
  geometry.threads = info.parallelParams.threads;
  const TensorShape expected(static_cast<std::uint64_t>(filterCount), static_cast<std::uint64_t>(geometry.outHeight),
                             static_cast<std::uint64_t>(geometry.outWidth), 1);
  if (!(output->shape() == expected) || CheckConvPass(geometry) != 0) return -1;

  std::vector<std::unique_ptr<Multiplier>> clones;
  clones.reserve(multipliers_.size());
  for (const auto& multiplier : multipliers_) clones.push_back(multiplier->Clone());
  // A refused record shows at the first product: the clone is not ready.
  (void)setMultiplierQuantParams_(clones, *input);

  const Accumulator* bias = preparedBias_.data;
  InElement fill{};
  if constexpr (Tin == DataType::LinQuantU8) {
    // The integer biases follow the input's scale, known only now.
    const LinQuantU8Params& x = dynamic_cast<const IMatrixLinquant8&>(*input).records()[0];
    std::int32_t ratio = 0;
    if (!TruncatedRatio(biasesScale / (weightsScale * x.scale), ratio)) return -1;
    const BlockBuffer<std::int32_t> biases(storage.Allocate<std::int32_t>(static_cast<std::size_t>(filterCount), 4));
    for (std::int32_t f = 0; f < filterCount; ++f)
      biases.data[f] = WrappedBias(preparedBias_.data[f], biasesZeroPoint, ratio);
    bias = biases.data;
    fill = x.zero_point;
    const int rc = RunConvolutionPass<Tin, Tout>(geometry, input->data<InElement>(), output->data<OutElement>(), bias,
                                                 clones, static_cast<std::uint64_t>(multiplierScratch_), fill, storage);
    if (rc < 0) return rc;
  } else {
    if constexpr (Tin == DataType::LinQuantS5)
      fill = dynamic_cast<const IMatrixLinquantS5&>(*input).records()[0].zero_point;
    const int rc = RunConvolutionPass<Tin, Tout>(geometry, input->data<InElement>(), output->data<OutElement>(), bias,
                                                 clones, static_cast<std::uint64_t>(multiplierScratch_), fill, storage);
    if (rc < 0) return rc;
  }

  // The output's record is the one group 0's multiplier computed with.
  const auto record = clones.front()->GetOutputQuantization();
  if constexpr (Tout == DataType::LinQuantI32) {
    if (Linquant32Params* scales = output->linquant32Scales(); scales != nullptr) scales[0].scale = record;
  } else if constexpr (Tout == DataType::LinQuantU8) {
    if (LinQuantU8Params* records = output->linquant8Records(); records != nullptr) {
      records[0].zero_point = record.zero_point;
      records[0].scale = record.scale;
    }
  } else if constexpr (Tout == DataType::LinQuantS5) {
    if (LinQuantS5Params* records = output->linquantS5Records(); records != nullptr) records[0] = record;
  }
  return 0;
}

#define QZ_CONV_FORWARD(In, Out)                                                                           \
  template int ConvLayer<DataType::In, DataType::Out>::setMultiplierQuantParams_(                                  \
      const std::vector<std::unique_ptr<Multiplier>>&, const IMatrix2&) const;                                     \
  template int ConvLayer<DataType::In, DataType::Out>::infer_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) \
      const;
QZ_CONV_PAIRS(QZ_CONV_FORWARD)
#undef QZ_CONV_FORWARD

}  // namespace nnalgebra
