#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "nn/perceptron/internal/layer_common.h"

namespace Perceptron {

int ShapeElements(std::int64_t width, std::int64_t height, std::int64_t channels) {
  // Each factor is an int32, so the first product cannot overflow 64 bits.
  const std::int64_t plane = width * height;
  std::int64_t total = 0;
  if (__builtin_mul_overflow(plane, channels, &total) || total > INT32_MAX || total < INT32_MIN) return -1;
  return static_cast<int>(total);
}

int AbstractLayer::GetInputSize(const AdditionalInfo& info) const {
  return ShapeElements(info.input_width, info.input_height, info.input_channels);
}

int AbstractLayer::GetOutputSize(const AdditionalInfo& info) const {
  return ShapeElements(info.output_width, info.output_height, info.output_channels);
}

std::int64_t AbstractLayer::GetOutputBufferSize(AdditionalInfo& info) const {
  ComputeOutputShape(info);
  const int elements = GetOutputSize(info);
  if (elements < 0) return -1;
  return static_cast<std::int64_t>(elements) * output_element_bytes_;
}

std::size_t AbstractLayer::GetWorkspaceSize(const AdditionalInfo&) const { return 0; }

bool AbstractLayer::IsInPlace() const { return false; }

}  // namespace Perceptron

namespace Perceptron::internal {

namespace {

std::int32_t ReadDecimal(const std::string& text, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<std::int32_t> ParseInputsText(const std::string& text) {
  std::vector<std::int32_t> result;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t comma = text.find(',', position + 1);
    if (comma == std::string::npos) comma = text.size();
    result.push_back(ReadDecimal(text, position, comma));
    position = comma + 1;
  }
  return result;
}

void LoadInputs(AbstractLayer& layer, const LayerMessage& message, int layer_index, bool sequential_inputs) {
  layer.inputs.clear();
  if (message.has_inputs() && !sequential_inputs) {
    layer.inputs = ParseInputsText(message.inputs());
  } else if (layer_index > 0) {
    layer.inputs.push_back(layer_index - 1);
  }
}

void LoadRange(AbstractLayer& layer, const LayerMessage& message) {
  layer.range_begin = message.has_span_begin() ? message.span_begin() : -1;
  layer.range_end = message.has_span_end() ? message.span_end() : -1;
}

void LoadShapePreservingShape(AbstractLayer& layer, const LayerMessage& message) {
  layer.input_channels = layer.output_channels = message.has_channels() ? message.channels() : -1;
  if (message.has_input_size()) {
    layer.input_width = layer.output_width = message.input_size().x();
    layer.input_height = layer.output_height = message.input_size().y();
  } else {
    layer.input_width = layer.output_width = -1;
    layer.input_height = layer.output_height = -1;
  }
}

void KeepShape(AdditionalInfo& info) {
  info.output_width = info.input_width;
  info.output_height = info.input_height;
  info.output_channels = info.input_channels;
}

void FillCommonInfo(const AbstractLayer& layer, AdditionalInfo& info) {
  info.input_width = layer.input_width;
  info.input_height = layer.input_height;
  info.output_width = layer.output_width;
  info.output_height = layer.output_height;
  info.input_channels = layer.input_channels;
  info.output_channels = layer.output_channels;
  info.range_begin = layer.range_begin;
  info.range_end = layer.range_end;
  info.buffer_size = layer.range_end >= 0
                         ? layer.range_end
                         : ShapeElements(layer.input_width, layer.input_height, layer.input_channels);
  info.parallel = false;
  info.thread_count = 1;
  info.first_input = layer.inputs.empty() ? -1 : layer.inputs.front();
  info.inputs = layer.inputs;
}

void FillNonSpatialInfo(const AbstractLayer& layer, AdditionalInfo& info) {
  FillCommonInfo(layer, info);
  info.pad_x = info.pad_y = 0;
  info.kernel_width = info.kernel_height = 0;
  info.stride_x = info.stride_y = 1;
  info.subpixel_x = info.subpixel_y = 1;
  info.regions_x = info.regions_y = 1;
  info.quant_scale = 0.0f;
  info.quant_zero_point = 0;
}

std::int64_t AvailableWeights(const LayerMessage& message) {
  if (message.has_weights_int_divisor()) return message.weights_int_size();
  if (message.has_weights_u8()) {
    return message.has_weights_u8_zero_point() ? static_cast<std::int64_t>(message.weights_u8().size()) : -1;
  }
  return message.weights_size();
}

bool DecodeFloatWeights(const LayerMessage& message, std::int64_t count, std::vector<float>& values) {
  if (AvailableWeights(message) < count) return false;
  values.resize(static_cast<std::size_t>(count));
  if (message.has_weights_int_divisor()) {
    const float divisor = static_cast<float>(message.weights_int_divisor());
    for (std::int64_t i = 0; i < count; ++i) values[i] = static_cast<float>(message.weights_int(i)) / divisor;
  } else if (message.has_weights_u8()) {
    const int zero = message.weights_u8_zero_point() & 0xFF;
    const float scale = message.weights_u8_scale();
    const auto* codes = reinterpret_cast<const std::uint8_t*>(message.weights_u8().data());
    for (std::int64_t i = 0; i < count; ++i) values[i] = static_cast<float>(codes[i] - zero) * scale;
  } else {
    std::memcpy(values.data(), message.weights().data(), static_cast<std::size_t>(count) * sizeof(float));
  }
  return true;
}

void ReportLoadError(const std::string& message) { std::cerr << message << std::endl; }

}  // namespace Perceptron::internal
