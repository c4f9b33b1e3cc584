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

// The float convolution: float input, float output, float accumulation.
template <typename In, typename Out>
class LayerConvolution;

template <>
class LayerConvolution<float, float> final : public ConvolutionLayerBase {
 public:
  using Multiplier = nnalgebra::MultiplierInterface<nnalgebra::Real32, nnalgebra::Real32>;

  LayerConvolution() : ConvolutionLayerBase(4, 4) {}

  // The common fields, then the weight table: weights_size_xy x = groups x
  // filters_per_group filters of y = channels / groups x filter width x
  // height values each, value p of filter f at p x + f, a filter's values in
  // channel, kernel row, kernel column order; one bias per filter. -6 for a
  // table of another shape, fewer values than it declares or another bias
  // count (checked before anything is reserved), -1 for weight bytes without
  // their zero point, -2 when memory is short.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // Not configurable from a record: -3.
  int Configure(const LayerParameters& params) override;
  // -1 for a missing pointer, an input channel count other than the layer's,
  // or an input the filter does not fit after padding (or a padding its
  // border mode cannot fill); the output shape follows the actual input.
  // The info's thread_count (when above 1) splits the output positions over
  // worker tasks, each with its own clone of the group's multiplier: the
  // result is the same bit for bit.
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
  // Throws std::runtime_error "Incorrect LayerConvolution setup" before a
  // successful Load.
  std::size_t GetWorkspaceSize(const AdditionalInfo& info) const override;

  // One multiplier per group, holding that group's filters as rows in
  // kernel row, kernel column, channel order.
  std::vector<std::unique_ptr<Multiplier>> multipliers;
  std::size_t multiplier_scratch_size = 0;
  std::vector<float> biases;
};

}  // namespace Perceptron
