#pragma once
// Grouped two-dimensional convolutions of the perceptron network. The input
// channels are split into groups; each group is one product of a multiplier
// whose kept operand is the group's filter bank and whose per-call operand is
// a batch of image patches (the patch convolution of nn/conv, shared with the
// network graph's convolution layers).
//
// Output size along each axis: span = input + 2 x padding - filter + 1, then
// span / stride rounded up (so width 10, filter 3, stride 4 gives 2).

#include <cstdint>
#include <memory>
#include <vector>

#include "nn/matmul/multiplier.h"
#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class ConvolutionLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

  std::int32_t channels = 0;
  std::int32_t filters_per_group = 0;
  std::int32_t groups = 1;
  std::int32_t padding_x = 0, padding_y = 0;
  // Margin fill per axis: 1 wraps around, 2 mirrors without repeating the
  // edge, anything else fills zeros (or the input's zero point).
  std::int32_t border_mode_x = 0, border_mode_y = 0;
  std::int32_t stride_x = 1, stride_y = 1;
  std::int32_t filter_width = 0, filter_height = 0;
  // Output positions per patch batch; below 1: 240.
  std::int32_t patch_block = -1;

 protected:
  // The common fields of a message: name, inputs, the six required fields,
  // groups, border modes and range. -1 for a missing field, a stride, filter
  // size, group or filter count below 1, a negative padding, or channels not
  // divisible by the groups.
  int LoadCommon(const pb::Recognizer_NeuralNetworkLayer& message, int layer_index, bool sequential_inputs);
  // Output extent of one axis by the rule above, never negative.
  static std::int32_t OutputExtent(std::int64_t input, std::int64_t padding, std::int64_t filter,
                                   std::int64_t stride);
};

// The multiplier operand type of a layer element type.
template <typename T>
inline constexpr nnalgebra::DataType kMultiplierType = nnalgebra::Real32;
template <>
inline constexpr nnalgebra::DataType kMultiplierType<linquant8> = nnalgebra::LinQuantU8;
template <>
inline constexpr nnalgebra::DataType kMultiplierType<linquant32> = nnalgebra::LinQuantI32;
template <>
inline constexpr nnalgebra::DataType kMultiplierType<linquantS5> = nnalgebra::LinQuantS5;

// The convolutions a model can hold: float to float, and linquant8 to
// linquant8 (requantised to 255 codes on [-1, 1]: scale 1/127, zero point
// 127) or to linquant32 (scale = input scale x weight_scale). The quantised
// layers turn float weights and biases into 8-bit codes by the range rule
// (lo = min(values, 0), hi = max(values, 0), scale (hi - lo) / 255, zero
// point trunc(-lo / scale)); weights given as bytes keep their codes.
// The pairs with a linquantS5 side exist as classes but no model can hold
// them: linquant8 to linquantS5 reads the common fields (-1 for a bad one)
// and then gives -8; linquantS5 inputs give -8 at once.
template <typename In, typename Out>
class LayerConvolution final : public ConvolutionLayerBase {
 public:
  using Multiplier = nnalgebra::MultiplierInterface<kMultiplierType<In>, kMultiplierType<Out>>;
  using Accumulator = typename Multiplier::Accumulator;

  LayerConvolution() : ConvolutionLayerBase(kElementBytes<In>, kElementBytes<Out>) {}

  // The common fields, then the weight table: weights_size_xy x = groups x
  // filters_per_group filters of y = channels / groups x filter width x
  // height values each, value p of filter f at p x + f, a filter's values in
  // channel, kernel row, kernel column order; one bias per filter. -6 for a
  // table of another shape, fewer values than it declares or another bias
  // count (checked before anything is reserved), -1 for weight bytes without
  // their zero point (float layer), -2 when memory is short.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // Not configurable from a record: -3.
  int Configure(const LayerParameters& params) override;
  // -1 for a missing pointer, an input channel count other than the layer's,
  // or an input the filter does not cover after padding (or a padding its
  // border mode cannot fill), the output untouched; the output shape follows
  // the actual input. Quantised layers read the input's scale and zero point
  // from the info and leave the output's there. The info's thread_count
  // (when above 1) splits the output positions over worker tasks, each with
  // its own clone of the group's multiplier: the result is the same bit for
  // bit, and the layer's own multipliers never receive a quantisation.
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
  // Throws std::runtime_error "Incorrect LayerConvolution setup" before a
  // successful Load.
  std::size_t GetWorkspaceSize(const AdditionalInfo& info) const override;

  // One multiplier per group, holding that group's filters as rows in
  // kernel row, kernel column, channel order.
  std::vector<std::unique_ptr<Multiplier>> multipliers;
  std::size_t multiplier_scratch_size = 0;
  // Float biases, or the 8-bit bias codes of the quantised layers.
  std::vector<Accumulator> biases;
  float weight_scale = 1.0f;
  std::int32_t weight_zero_point = 0;
  float bias_scale = 1.0f;
  std::int32_t bias_zero_point = 0;
};

extern template class LayerConvolution<float, float>;
extern template class LayerConvolution<linquant8, linquant8>;
extern template class LayerConvolution<linquant8, linquant32>;
extern template class LayerConvolution<linquant8, linquantS5>;
extern template class LayerConvolution<linquantS5, linquant32>;
extern template class LayerConvolution<linquantS5, linquantS5>;
extern template class LayerConvolution<linquantS5, linquant8>;

// The 8-bit codes of values by the range rule above, with their scale and
// zero point: lo = min(values, 0), hi = max(values, 0); when |lo - hi| >
// 1e-10 scale = (hi - lo) / 255 and zero point = trunc(-lo / scale), else
// scale 1 and zero point trunc(-lo), clamped to 0..255; code = the low byte of
// trunc(v / scale + zero point), in single precision. false for no values.
bool QuantizeRangeU8(const float* values, std::size_t count, std::uint8_t* codes, float& scale,
                     std::int32_t& zero_point);

}  // namespace Perceptron
