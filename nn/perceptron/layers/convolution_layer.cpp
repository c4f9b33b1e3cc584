#include "nn/perceptron/convolution_layer.h"

#include <algorithm>
#include <stdexcept>

#include "nn/conv/patch_convolution.h"
#include "nn/matmul/create_multiplier.h"
#include "nn/perceptron/internal/layer_common.h"

namespace Perceptron {

namespace {

using LayerMessage = pb::Recognizer_NeuralNetworkLayer;

// Worker tasks of one pass: the info's count, at least 1, at most 64.
std::int32_t PassThreads(std::int32_t requested) { return std::clamp<std::int32_t>(requested, 1, 64); }

}  // namespace

std::int32_t ConvolutionLayerBase::OutputExtent(std::int64_t input, std::int64_t padding, std::int64_t filter,
                                                std::int64_t stride) {
  const std::int64_t span = input + 2 * padding - filter + 1;
  if (span <= 0 || stride < 1) return 0;
  const std::int64_t extent = span / stride + (span % stride != 0 ? 1 : 0);
  return static_cast<std::int32_t>(std::min<std::int64_t>(extent, INT32_MAX));
}

void ConvolutionLayerBase::ComputeOutputShape(AdditionalInfo& info) const {
  info.output_width = OutputExtent(info.input_width, padding_x, filter_width, stride_x);
  info.output_height = OutputExtent(info.input_height, padding_y, filter_height, stride_y);
  info.output_channels = output_channels;
}

void ConvolutionLayerBase::FillInfo(AdditionalInfo& info) const {
  internal::FillCommonInfo(*this, info);
  info.pad_x = padding_x;
  info.pad_y = padding_y;
  info.kernel_width = filter_width;
  info.kernel_height = filter_height;
  info.stride_x = stride_x;
  info.stride_y = stride_y;
  info.subpixel_x = info.subpixel_y = 1;
  info.regions_x = info.regions_y = 1;
  info.quant_scale = 0.0f;
  info.quant_zero_point = 0;
}

int ConvolutionLayerBase::GetType() const { return MRLT_CONVOLUTION; }

int ConvolutionLayerBase::LoadCommon(const LayerMessage& message, int layer_index, bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  if (!message.has_channels() || !message.has_filters_per_group() || !message.has_padding() ||
      !message.has_stride() || !message.has_input_size() || !message.has_filter_size()) {
    return -1;
  }
  channels = message.channels();
  filters_per_group = message.filters_per_group();
  padding_x = message.padding().x();
  padding_y = message.padding().y();
  stride_x = message.stride().x();
  stride_y = message.stride().y();
  input_width = message.input_size().x();
  input_height = message.input_size().y();
  filter_width = message.filter_size().x();
  filter_height = message.filter_size().y();
  groups = message.has_groups() ? message.groups() : 1;
  border_mode_x = message.padding_mode_x();
  border_mode_y = message.padding_mode_y();
  internal::LoadRange(*this, message);
  patch_block = -1;
  if (stride_x < 1 || stride_y < 1) return -1;
  // Counts below 1 and channels that do not split into the groups would
  // divide by zero or read past the filters.
  if (groups < 1 || filters_per_group < 1 || channels < 1 || channels % groups != 0 || filter_width < 1 ||
      filter_height < 1 || padding_x < 0 || padding_y < 0) {
    return -1;
  }
  if (std::int64_t{filters_per_group} * groups > INT32_MAX) return -1;
  input_channels = channels;
  output_channels = filters_per_group * groups;
  output_width = OutputExtent(input_width, padding_x, filter_width, stride_x);
  output_height = OutputExtent(input_height, padding_y, filter_height, stride_y);
  return 0;
}

int LayerConvolution<float, float>::Load(const LayerMessage& message, const std::string&, int layer_index,
                                         bool sequential_inputs) {
  const int common = LoadCommon(message, layer_index, sequential_inputs);
  if (common != 0) return common;
  const std::int64_t cpg = channels / groups;
  const std::int64_t depth = cpg * filter_width * filter_height;  // each factor below 2^31: no overflow
  const std::int64_t filters = output_channels;
  if (message.weights_size_xy().x() != filters || message.weights_size_xy().y() != depth) return -6;
  std::int64_t count = 0;
  if (__builtin_mul_overflow(filters, depth, &count) || count > INT32_MAX) return -6;
  if (message.has_weights_u8() && !message.has_weights_int_divisor() && !message.has_weights_u8_zero_point()) {
    return -1;
  }
  if (internal::AvailableWeights(message) < count || message.biases_size() != filters) return -6;
  std::vector<float> table;
  if (!internal::DecodeFloatWeights(message, count, table)) return -6;

  std::vector<std::unique_ptr<Multiplier>> made;
  std::vector<float> rows(static_cast<std::size_t>(filters_per_group * depth));
  const std::int64_t plane = std::int64_t{filter_width} * filter_height;
  std::size_t scratch = 0;
  for (std::int64_t g = 0; g < groups; ++g) {
    // Filter values come channel by channel; the patches hold them pixel by
    // pixel with the channels together.
    for (std::int64_t f = 0; f < filters_per_group; ++f) {
      const std::int64_t column = g * filters_per_group + f;
      float* row = rows.data() + f * depth;
      for (std::int64_t c = 0; c < cpg; ++c) {
        for (std::int64_t p = 0; p < plane; ++p) row[p * cpg + c] = table[(c * plane + p) * filters + column];
      }
    }
    auto multiplier = nnalgebra::internal::CreateMultiplier<nnalgebra::Real32, nnalgebra::Real32>(
        nnalgebra::ChooseSIMDType(), true);
    if (multiplier == nullptr) return -6;
    const auto parameters = multiplier->GetDefaultParameters(filters_per_group, depth);
    const int set = multiplier->SetRightMatrix(rows.data(), static_cast<std::size_t>(depth), parameters);
    if (set < 0) return set;
    if (g == 0) scratch = multiplier->GetScratchSize(parameters);
    made.push_back(std::move(multiplier));
  }
  multipliers = std::move(made);
  multiplier_scratch_size = scratch;
  biases.assign(message.biases().begin(), message.biases().end());
  return 0;
}

int LayerConvolution<float, float>::Configure(const LayerParameters&) { return -3; }

std::size_t LayerConvolution<float, float>::GetWorkspaceSize(const AdditionalInfo& info) const {
  if (multipliers.empty()) throw std::runtime_error("Incorrect LayerConvolution setup");
  nnalgebra::ConvPassGeometry geometry;
  geometry.channels = info.input_channels;
  geometry.height = info.input_height;
  geometry.width = info.input_width;
  geometry.groups = groups;
  geometry.kernelWidth = filter_width;
  geometry.kernelHeight = filter_height;
  geometry.padX = padding_x;
  geometry.padY = padding_y;
  geometry.chunk = patch_block;
  geometry.threads = PassThreads(info.thread_count);
  const std::uint64_t bytes = nnalgebra::ConvolutionScratchBytes(geometry, multiplier_scratch_size, sizeof(float));
  return static_cast<std::size_t>(bytes);
}

int LayerConvolution<float, float>::Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
                                          float) const {
  if (in == nullptr || out == nullptr || info == nullptr || multipliers.empty()) return -1;
  if (info->input_channels != input_channels || info->input_channels % groups != 0) return -1;
  // An input the filter does not cover once padded has no output position.
  if (std::int64_t{info->input_width} + 2 * std::int64_t{padding_x} < filter_width ||
      std::int64_t{info->input_height} + 2 * std::int64_t{padding_y} < filter_height || info->input_width < 1 ||
      info->input_height < 1) {
    return -1;
  }
  ComputeOutputShape(*info);
  nnalgebra::ConvPassGeometry geometry;
  geometry.channels = info->input_channels;
  geometry.height = info->input_height;
  geometry.width = info->input_width;
  geometry.filters = output_channels;
  geometry.groups = groups;
  geometry.kernelWidth = filter_width;
  geometry.kernelHeight = filter_height;
  geometry.strideX = stride_x;
  geometry.strideY = stride_y;
  geometry.padX = padding_x;
  geometry.padY = padding_y;
  geometry.bordersX = border_mode_x;
  geometry.bordersY = border_mode_y;
  geometry.outHeight = info->output_height;
  geometry.outWidth = info->output_width;
  geometry.chunk = patch_block;
  geometry.threads = PassThreads(info->thread_count);
  if (nnalgebra::CheckConvPass(geometry) != 0) return -1;
  const int result = nnalgebra::RunConvolutionPass<nnalgebra::Real32, nnalgebra::Real32>(
      geometry, static_cast<const float*>(in), static_cast<float*>(out), biases.data(), multipliers,
      multiplier_scratch_size, 0.0f, storage);
  if (result < 0) return result;
  info->quant_scale = 1.0f;
  info->quant_zero_point = 0;
  return 0;
}

}  // namespace Perceptron
