#include "nn/perceptron/pooling_layer.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "nn/perceptron/internal/layer_common.h"
#include "piximg/cpu_features.h"
#include "piximg/vector_rows.h"

namespace Perceptron {

namespace {

// (a + b) / s + 1 with the rounding of the padding type, in 64 bits and
// saturated to int32.
std::int32_t ClampedOutput(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int32_t OutputExtent(int padding_type, std::int64_t input, std::int64_t pad, std::int64_t window,
                          std::int64_t stride) {
  const std::int64_t span = input + 2 * pad - window;
  if (padding_type == PPT_FLOOR) return ClampedOutput(span / stride + 1);
  if (window >= input + 2 * pad) return 1;
  return ClampedOutput(1 + (span + stride - 1) / stride);
}

}  // namespace

int PoolingLayerBase::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&, int layer_index,
                           bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  if (!message.has_channels()) return -1;
  channels = message.channels();
  padding_type = PPT_CEIL;
  if (message.has_pooling_padding()) {
    if (message.pooling_padding() == 0) {
      padding_type = PPT_FLOOR;
    } else if (message.pooling_padding() != 1) {
      return -1;
    }
  }
  if (!message.has_padding() || !message.has_stride() || !message.has_input_size() || !message.has_window_size()) {
    return -1;
  }
  pad_x = message.padding().x();
  pad_y = message.padding().y();
  stride_x = message.stride().x();
  stride_y = message.stride().y();
  const std::int32_t width = message.input_size().x();
  const std::int32_t height = message.input_size().y();
  window_width = std::min(message.window_size().x(), width);
  window_height = std::min(message.window_size().y(), height);
  groups = message.has_groups() ? message.groups() : channels;
  if (!message.has_pooling_kind()) return -1;
  switch (message.pooling_kind()) {
    case 0:
      kind = PK_AVG;
      break;
    case 1:
      kind = PK_MAX;
      break;
    case 2:
      kind = PK_MIN;
      break;
    default:
      return -1;
  }
  // Shapes without elements, and windows that padding alone could fill,
  // would divide by zero or reduce nothing.
  if (channels < 1 || groups < 1 || width < 1 || height < 1 || pad_x < 0 || pad_y < 0 ||
      window_width <= pad_x || window_height <= pad_y) {
    return -1;
  }
  if (stride_x < 1 || stride_y < 1) {
    internal::ReportLoadError("Wrong stride");
    return -1;
  }
  if (padding_type != PPT_FLOOR) {
    internal::ReportLoadError("Unsupported pooling padding type");
    return -1;
  }
  if (channels % groups != 0) {
    internal::ReportLoadError("In pooling channels must be divisible by groups like in convolutions");
    return -1;
  }
  if (ShapeElements(width, height, channels) < 0) return -4;
  input_width = width;
  input_height = height;
  output_width = OutputExtent(PPT_FLOOR, width, pad_x, window_width, stride_x);
  output_height = OutputExtent(PPT_FLOOR, height, pad_y, window_height, stride_y);
  input_channels = channels;
  output_channels = groups;
  internal::LoadRange(*this, message);
  return 0;
}

int PoolingLayerBase::Configure(const LayerParameters& params) {
  name = params.name;
  inputs = params.inputs;
  channels = params.channels;
  groups = params.groups < 0 ? params.channels : params.groups;
  pad_x = params.pad_x;
  pad_y = params.pad_y;
  stride_x = params.stride_x;
  stride_y = params.stride_y;
  window_width = params.window_width;
  window_height = params.window_height;
  padding_type = params.padding_type;
  whole_width = params.whole_width;
  whole_height = params.whole_height;
  if (params.pooling_kind == "avg") {
    kind = PK_AVG;
  } else if (params.pooling_kind == "max") {
    kind = PK_MAX;
  } else if (params.pooling_kind == "min") {
    kind = PK_MIN;
  } else if (params.pooling_kind == "sum") {
    kind = PK_SUM;
  } else {
    return -1;
  }
  if (stride_x < 1 || stride_y < 1) {
    internal::ReportLoadError("Wrong stride");
    return -1;
  }
  if (channels < 1 || groups < 1 || params.input_width < 1 || params.input_height < 1 ||
      pad_x < 0 || pad_y < 0 || window_width < 1 || window_height < 1) {
    return -1;
  }
  input_width = params.input_width;
  input_height = params.input_height;
  output_width = OutputExtent(PPT_FLOOR, input_width, pad_x, std::min(window_width, input_width), stride_x);
  output_height = OutputExtent(PPT_FLOOR, input_height, pad_y, std::min(window_height, input_height), stride_y);
  input_channels = channels;
  output_channels = groups;
  range_begin = params.range_begin;
  range_end = params.range_end;
  return 0;
}

std::size_t PoolingLayerBase::GetWorkspaceSize(const AdditionalInfo& info) const {
  return info.input_width > 0 ? static_cast<std::size_t>(info.input_width) * GetInputElementBytes() : 0;
}

void PoolingLayerBase::ComputeOutputShape(AdditionalInfo& info) const {
  const std::int32_t x = whole_width ? info.input_width : std::min(info.input_width, window_width);
  const std::int32_t y = whole_height ? info.input_height : std::min(info.input_height, window_height);
  info.window_width = x;
  info.window_height = y;
  if (padding_type != PPT_FLOOR && padding_type != PPT_CEIL) {
    internal::ReportLoadError("Unknown pooling type");
    return;
  }
  info.output_width = OutputExtent(padding_type, info.input_width, pad_x, x, stride_x);
  info.output_height = OutputExtent(padding_type, info.input_height, pad_y, y, stride_y);
  info.output_channels = groups;
}

void PoolingLayerBase::FillInfo(AdditionalInfo& info) const {
  internal::FillCommonInfo(*this, info);
  info.pad_x = pad_x;
  info.pad_y = pad_y;
  info.kernel_width = info.kernel_height = 0;
  info.stride_x = stride_x;
  info.stride_y = stride_y;
  info.subpixel_x = info.subpixel_y = 1;
  info.regions_x = info.regions_y = 1;
  info.padding_type = padding_type;
  info.window_width = window_width;
  info.window_height = window_height;
}

int PoolingLayerBase::GetType() const { return MRLT_POOLING; }

int PoolingLayerBase::CheckApply(const void* in, const void* out, AdditionalInfo* info) const {
  if (in == nullptr || out == nullptr || info == nullptr) return -1;
  ComputeOutputShape(*info);
  const AdditionalInfo& i = *info;
  if (i.input_width < 1 || i.input_height < 1 || i.input_channels < 1 || i.input_channels % groups != 0) return -1;
  if (GetInputSize(i) < 0 || GetOutputSize(i) < 0) return -1;
  // Window starts grow with the output index: the first window must end
  // inside the input and the last one start inside it.
  auto holds_elements = [](std::int64_t outputs, std::int64_t input, std::int64_t pad, std::int64_t window,
                           std::int64_t stride) {
    return outputs < 1 || (window - pad > 0 && (outputs - 1) * stride - pad < input);
  };
  if (!holds_elements(i.output_width, i.input_width, pad_x, i.window_width, stride_x) ||
      !holds_elements(i.output_height, i.input_height, pad_y, i.window_height, stride_y)) {
    return -1;
  }
  return 0;
}

namespace {

// Element-wise combination of rows: maximum, minimum, or sum (wrapping for
// int32 codes). For the maximum the result is a[i] when a[i] > b[i], else
// b[i] (the minimum likewise), as the float row kernels give it.
template <typename Code>
void CombineRows(int kind, Code* dst, const Code* a, const Code* b, int n) {
  if constexpr (std::is_same_v<Code, float>) {
    const bool avx2 = piximg::CpuHasAvx2();
    if (kind == PK_MAX) {
      avx2 ? MaxRowsReal32(dst, a, b, n) : piximg_sse::MaxRowsReal32(dst, a, b, n);
    } else if (kind == PK_MIN) {
      avx2 ? MinRowsReal32(dst, a, b, n) : piximg_sse::MinRowsReal32(dst, a, b, n);
    } else {
      avx2 ? AddRowsReal32(dst, a, b, n) : piximg_sse::AddRowsReal32(dst, a, b, n);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      if (kind == PK_MAX) {
        dst[i] = a[i] > b[i] ? a[i] : b[i];
      } else if (kind == PK_MIN) {
        dst[i] = a[i] < b[i] ? a[i] : b[i];
      } else {
        dst[i] = static_cast<Code>(static_cast<std::uint32_t>(a[i]) + static_cast<std::uint32_t>(b[i]));
      }
    }
  }
}

// The rounded integer average of a window sum s over d elements: half away
// from zero with the half term (d + 1) / 2; one element stays itself.
std::int64_t IntegerAverage(std::int64_t s, std::int64_t d) {
  if (d == 1) return s;
  const std::int64_t h = (d + 1) / 2;
  return s > 0 ? (s + h) / d : (s - h) / d;
}

}  // namespace

template <typename T>
int LayerPooling<T>::Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info, float) const {
  using Code = CodeOf<T>;
  const int checked = CheckApply(in, out, info);
  if (checked != 0) return checked;
  const std::int64_t width = info->input_width, height = info->input_height;
  const std::int64_t group_channels = info->input_channels / groups;
  const std::int64_t window_x = info->window_width, window_y = info->window_height;
  const std::int64_t out_width = info->output_width, out_height = info->output_height;
  const auto* src = static_cast<const Code*>(in);
  auto* dst = static_cast<Code*>(out);
  const BlockBuffer<Code> scratch(storage.Allocate<Code>(static_cast<std::size_t>(width), 32));
  // linquant8 sums are formed exactly, in wider integers than the codes.
  const bool exact_byte_sums = std::is_same_v<T, linquant8> && (kind == PK_AVG || kind == PK_SUM);
  std::vector<const Code*> rows;
  for (std::int64_t g = 0; g < groups; ++g) {
    for (std::int64_t k = 0; k < out_height; ++k) {
      const std::int64_t top = std::max<std::int64_t>(k * stride_y - pad_y, 0);
      const std::int64_t bottom = std::min(k * stride_y - pad_y + window_y, height);
      rows.clear();
      for (std::int64_t c = g * group_channels; c < (g + 1) * group_channels; ++c) {
        for (std::int64_t r = top; r < bottom; ++r) rows.push_back(src + (c * height + r) * width);
      }
      const Code* vector = rows.front();
      if (rows.size() > 1 && !exact_byte_sums) {
        CombineRows<Code>(kind, scratch.data, rows[0], rows[1], static_cast<int>(width));
        for (std::size_t r = 2; r < rows.size(); ++r) {
          CombineRows<Code>(kind, scratch.data, scratch.data, rows[r], static_cast<int>(width));
        }
        vector = scratch.data;
      }
      Code* line = dst + (g * out_height + k) * out_width;
      for (std::int64_t j = 0; j < out_width; ++j) {
        const std::int64_t left = std::max<std::int64_t>(j * stride_x - pad_x, 0);
        const std::int64_t right = std::min(j * stride_x - pad_x + window_x, width);
        const std::int64_t count = static_cast<std::int64_t>(rows.size()) * (right - left);
        if (exact_byte_sums) {
          std::int64_t sum = 0;
          for (const Code* row : rows) {
            for (std::int64_t x = left; x < right; ++x) sum += row[x];
          }
          line[j] = static_cast<Code>(kind == PK_SUM ? sum & 0xFF : IntegerAverage(sum, count));
          continue;
        }
        Code acc = vector[left];
        for (std::int64_t x = left + 1; x < right; ++x) {
          const Code v = vector[x];
          if (kind == PK_MAX) {
            acc = acc > v ? acc : v;
          } else if (kind == PK_MIN) {
            acc = acc < v ? acc : v;
          } else if constexpr (std::is_same_v<Code, float>) {
            acc = acc + v;
          } else {
            acc = static_cast<Code>(static_cast<std::uint32_t>(acc) + static_cast<std::uint32_t>(v));
          }
        }
        if (kind == PK_AVG) {
          if constexpr (std::is_same_v<Code, float>) {
            acc = acc / static_cast<float>(count);
          } else {
            acc = static_cast<Code>(IntegerAverage(acc, count));
          }
        }
        line[j] = acc;
      }
    }
  }
  return 0;
}

template class LayerPooling<float>;
template class LayerPooling<linquant8>;
template class LayerPooling<linquant32>;

}  // namespace Perceptron
