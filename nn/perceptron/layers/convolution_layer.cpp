#include "nn/perceptron/convolution_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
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

bool QuantizeRangeU8(const float* values, std::size_t count, std::uint8_t* codes, float& scale,
                     std::int32_t& zero_point) {
  if (count == 0) return false;
  float lo = 0.0f, hi = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  if (std::fabs(lo - hi) > 1e-10f) {
    scale = (hi - lo) / 255.0f;
    zero_point = std::clamp(internal::TruncToInt32(-lo / scale), 0, 255);
  } else {
    scale = 1.0f;
    zero_point = std::clamp(internal::TruncToInt32(-lo), 0, 255);
  }
  const float zero = static_cast<float>(zero_point);
  for (std::size_t i = 0; i < count; ++i) {
    const float shifted = values[i] / scale + zero;
    codes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(internal::TruncToInt32(shifted)) & 0xFFu);
  }
  return true;
}

namespace {

template <typename In, typename Out>
std::unique_ptr<typename LayerConvolution<In, Out>::Multiplier> MakeMultiplier() {
  constexpr nnalgebra::DataType kIn = kMultiplierType<In>, kOut = kMultiplierType<Out>;
  const nnalgebra::SIMDType simd = nnalgebra::ChooseSIMDType();
  if constexpr (std::is_same_v<Out, linquant8>) {
    // 255 codes on [-1, 1]: scale 1/127, zero point 127.
    return nnalgebra::internal::CreateMultiplier<kIn, kOut>(simd, 255, true, -1.0f, 1.0f);
  } else {
    return nnalgebra::internal::CreateMultiplier<kIn, kOut>(simd, true);
  }
}

// (value - zero) x ratio in 32-bit two's complement, wrapping as the
// accumulators do.
std::int32_t WrappedBias(std::int32_t value, std::int32_t zero, std::int32_t ratio) {
  const std::uint32_t difference = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(zero);
  return static_cast<std::int32_t>(difference * static_cast<std::uint32_t>(ratio));
}

}  // namespace

template <typename In, typename Out>
int LayerConvolution<In, Out>::Load(const LayerMessage& message, const std::string&, int layer_index,
                                    bool sequential_inputs) {
  using Code = CodeOf<In>;
  constexpr bool kFloat = std::is_same_v<In, float>;
  if constexpr (std::is_same_v<In, linquantS5>) return -8;
  const int common = LoadCommon(message, layer_index, sequential_inputs);
  if (common != 0) return common;
  if constexpr (std::is_same_v<Out, linquantS5> || std::is_same_v<In, linquantS5>) {
    return -8;
  } else {
  const std::int64_t cpg = channels / groups;
  const std::int64_t depth = cpg * filter_width * filter_height;  // each factor below 2^31: no overflow
  const std::int64_t filters = output_channels;
  if (message.weights_size_xy().x() != filters || message.weights_size_xy().y() != depth) return -6;
  std::int64_t count = 0;
  if (__builtin_mul_overflow(filters, depth, &count) || count > INT32_MAX) return -6;
  const bool byte_codes = message.has_weights_u8() && !message.has_weights_int_divisor();
  if (kFloat && byte_codes && !message.has_weights_u8_zero_point()) return -1;
  const std::int64_t available =
      byte_codes ? static_cast<std::int64_t>(message.weights_u8().size()) : internal::AvailableWeights(message);
  if (available < count || message.biases_size() != filters) return -6;

  // The table as the multiplier's elements, value p of filter f at p x + f.
  std::vector<Code> table(static_cast<std::size_t>(count));
  float new_weight_scale = 1.0f;
  std::int32_t new_weight_zero = 0;
  if (byte_codes && !kFloat) {
    std::memcpy(table.data(), message.weights_u8().data(), static_cast<std::size_t>(count));
    new_weight_scale = message.weights_u8_scale();
    new_weight_zero = message.weights_u8_zero_point();
  } else {
    std::vector<float> values;
    if (!internal::DecodeFloatWeights(message, count, values)) return -6;
    if constexpr (kFloat) {
      table = std::move(values);
    } else {
      if (!QuantizeRangeU8(values.data(), values.size(), table.data(), new_weight_scale, new_weight_zero)) return -6;
    }
  }

  std::vector<std::unique_ptr<Multiplier>> made;
  std::vector<Code> rows(static_cast<std::size_t>(filters_per_group * depth));
  const std::int64_t plane = std::int64_t{filter_width} * filter_height;
  std::size_t scratch = 0;
  for (std::int64_t g = 0; g < groups; ++g) {
    // Filter values come channel by channel; the patches hold them pixel by
    // pixel with the channels together.
    for (std::int64_t f = 0; f < filters_per_group; ++f) {
      const std::int64_t column = g * filters_per_group + f;
      Code* row = rows.data() + f * depth;
      for (std::int64_t c = 0; c < cpg; ++c) {
        for (std::int64_t p = 0; p < plane; ++p) row[p * cpg + c] = table[(c * plane + p) * filters + column];
      }
    }
    auto multiplier = MakeMultiplier<In, Out>();
    if (multiplier == nullptr) return -6;
    const auto parameters = multiplier->GetDefaultParameters(filters_per_group, depth);
    const int set = multiplier->SetRightMatrix(rows.data(), static_cast<std::size_t>(depth), parameters);
    if (set < 0) return set;
    if (g == 0) scratch = multiplier->GetScratchSize(parameters);
    made.push_back(std::move(multiplier));
  }

  std::vector<Accumulator> new_biases(static_cast<std::size_t>(filters));
  if constexpr (kFloat) {
    std::copy(message.biases().begin(), message.biases().end(), new_biases.begin());
  } else {
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(filters));
    if (!QuantizeRangeU8(message.biases().data(), codes.size(), codes.data(), bias_scale, bias_zero_point)) return -6;
    std::copy(codes.begin(), codes.end(), new_biases.begin());
    weight_scale = new_weight_scale;
    weight_zero_point = new_weight_zero;
  }
  multipliers = std::move(made);
  multiplier_scratch_size = scratch;
  biases = std::move(new_biases);
  return 0;
  }
}

template <typename In, typename Out>
int LayerConvolution<In, Out>::Configure(const LayerParameters&) {
  return -3;
}

namespace {

nnalgebra::ConvPassGeometry PassGeometry(const ConvolutionLayerBase& layer, const AdditionalInfo& info) {
  nnalgebra::ConvPassGeometry geometry;
  geometry.channels = info.input_channels;
  geometry.height = info.input_height;
  geometry.width = info.input_width;
  geometry.filters = layer.output_channels;
  geometry.groups = layer.groups;
  geometry.kernelWidth = layer.filter_width;
  geometry.kernelHeight = layer.filter_height;
  geometry.strideX = layer.stride_x;
  geometry.strideY = layer.stride_y;
  geometry.padX = layer.padding_x;
  geometry.padY = layer.padding_y;
  geometry.bordersX = layer.border_mode_x;
  geometry.bordersY = layer.border_mode_y;
  geometry.outHeight = info.output_height;
  geometry.outWidth = info.output_width;
  geometry.chunk = layer.patch_block;
  geometry.threads = PassThreads(info.thread_count);
  return geometry;
}

}  // namespace

template <typename In, typename Out>
std::size_t LayerConvolution<In, Out>::GetWorkspaceSize(const AdditionalInfo& info) const {
  if (multipliers.empty()) throw std::runtime_error("Incorrect LayerConvolution setup");
  const nnalgebra::ConvPassGeometry geometry = PassGeometry(*this, info);
  std::uint64_t bytes =
      nnalgebra::ConvolutionScratchBytes(geometry, multiplier_scratch_size, sizeof(CodeOf<In>));
  if constexpr (!std::is_same_v<In, float>) {
    bytes = nnalgebra::SaturatingAdd(bytes, 4 * static_cast<std::uint64_t>(output_channels));
  }
  return static_cast<std::size_t>(bytes);
}

template <typename In, typename Out>
int LayerConvolution<In, Out>::Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
                                     float) const {
  constexpr nnalgebra::DataType kIn = kMultiplierType<In>, kOut = kMultiplierType<Out>;
  if (in == nullptr || out == nullptr || info == nullptr || multipliers.empty()) return -1;
  if constexpr (std::is_same_v<In, linquantS5> || std::is_same_v<Out, linquantS5>) {
    return -1;  // never loaded
  } else {
  if (info->input_channels != input_channels || info->input_channels % groups != 0) return -1;
  // An input the filter does not cover once padded has no output position.
  if (std::int64_t{info->input_width} + 2 * std::int64_t{padding_x} < filter_width ||
      std::int64_t{info->input_height} + 2 * std::int64_t{padding_y} < filter_height || info->input_width < 1 ||
      info->input_height < 1) {
    return -1;
  }
  AdditionalInfo shape = *info;
  ComputeOutputShape(shape);
  const nnalgebra::ConvPassGeometry geometry = PassGeometry(*this, shape);
  if (nnalgebra::CheckConvPass(geometry) != 0) return -1;

  const auto* source = static_cast<const CodeOf<In>*>(in);
  auto* target = static_cast<CodeOf<Out>*>(out);
  int result = 0;
  if constexpr (std::is_same_v<In, float>) {
    *info = shape;
    result = nnalgebra::RunConvolutionPass<kIn, kOut>(geometry, source, target, biases.data(), multipliers,
                                                      multiplier_scratch_size, 0.0f, storage);
    if (result < 0) return result;
    info->quant_scale = 1.0f;
    info->quant_zero_point = 0;
  } else {
    // The pass works on clones that carry this input's quantisation; the
    // layer's own multipliers stay without one.
    const std::uint8_t input_zero = static_cast<std::uint8_t>(info->quant_zero_point);
    const float input_scale = info->quant_scale;
    const std::int32_t ratio = internal::TruncToInt32(bias_scale / (input_scale * weight_scale));
    std::vector<std::unique_ptr<Multiplier>> clones;
    clones.reserve(multipliers.size());
    const LinQuantU8Params left{input_zero, input_scale, false};
    const LinQuantU8Params right{static_cast<std::uint8_t>(weight_zero_point), weight_scale, false};
    for (const auto& multiplier : multipliers) {
      clones.push_back(multiplier->Clone());
      if (clones.back()->SetLeftQuantization(left) < 0 || clones.back()->SetRightQuantization(right) < 0) return -1;
    }
    *info = shape;
    const BlockBuffer<std::int32_t> rescaled(
        storage.Allocate<std::int32_t>(static_cast<std::size_t>(output_channels), 4));
    for (std::int32_t f = 0; f < output_channels; ++f) {
      rescaled.data[f] = WrappedBias(biases[static_cast<std::size_t>(f)], bias_zero_point, ratio);
    }
    result = nnalgebra::RunConvolutionPass<kIn, kOut>(geometry, source, target, rescaled.data, clones,
                                                      multiplier_scratch_size, input_zero, storage);
    if (result < 0) return result;
    const auto record = clones.front()->GetOutputQuantization();
    if constexpr (std::is_same_v<Out, linquant8>) {
      info->quant_scale = record.scale;
      info->quant_zero_point = record.zero_point;
    } else {
      info->quant_scale = record;
      info->quant_zero_point = 0;
    }
  }
  return 0;
  }
}

template class LayerConvolution<float, float>;
template class LayerConvolution<linquant8, linquant8>;
template class LayerConvolution<linquant8, linquant32>;
template class LayerConvolution<linquant8, linquantS5>;
template class LayerConvolution<linquantS5, linquant32>;
template class LayerConvolution<linquantS5, linquantS5>;
template class LayerConvolution<linquantS5, linquant8>;

}  // namespace Perceptron
