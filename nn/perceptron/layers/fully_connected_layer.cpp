#include "nn/perceptron/fully_connected_layer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "nn/perceptron/internal/fully_connected_kernels.h"
#include "nn/perceptron/internal/layer_common.h"
#include "piximg/cpu_features.h"

namespace Perceptron {

using internal::TruncToInt32;

void FullyConnectedLayerBase::ComputeOutputShape(AdditionalInfo& info) const {
  info.output_width = output_width;
  info.output_height = output_height;
  info.output_channels = output_channels;
}

void FullyConnectedLayerBase::FillInfo(AdditionalInfo& info) const { internal::FillNonSpatialInfo(*this, info); }

int FullyConnectedLayerBase::GetType() const { return MRLT_FULLY_CONNECTED; }

void PackFullyConnectedWeights(const BlockMatrix<float>& weights, float* packed) {
  const std::int64_t outputs = static_cast<std::int64_t>(weights.rows);
  const std::int64_t inputs = static_cast<std::int64_t>(weights.columns);
  const internal::FullyConnectedPanels panels = internal::SplitFullyConnectedOutputs(outputs);
  std::int64_t first = 0;
  auto pack = [&](std::int64_t width, std::int64_t valid) {
    for (std::int64_t i = 0; i < inputs; ++i) {
      for (std::int64_t k = 0; k < width; ++k) *packed++ = k < valid ? *weights.At(first + k, i) : 0.0f;
    }
    first += valid;
  };
  for (std::int64_t p = 0; p < panels.wide; ++p) pack(48, 48);
  for (std::int64_t p = 0; p < panels.middle; ++p) pack(16, 16);
  for (std::int64_t p = 0; p < panels.narrow; ++p) pack(4, 4);
  if (panels.tail > 0) pack(4, panels.tail);
}

namespace {

using LayerMessage = pb::Recognizer_NeuralNetworkLayer;

// The same as integers for the linquant32 layer: integer division by the
// divisor (which must not be 0), or the decoded float truncated toward zero.
bool DecodeIntegerWeights(const LayerMessage& message, std::int64_t count, std::vector<std::int32_t>& values) {
  if (internal::AvailableWeights(message) < count) return false;
  values.resize(static_cast<std::size_t>(count));
  if (message.has_weights_int_divisor()) {
    const std::int64_t divisor = message.weights_int_divisor();
    if (divisor == 0) return false;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t q = message.weights_int(i) / divisor;
      values[i] = q > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(q);  // only INT32_MIN / -1 leaves the range
    }
    return true;
  }
  std::vector<float> decoded;
  if (!internal::DecodeFloatWeights(message, count, decoded)) return false;
  for (std::int64_t i = 0; i < count; ++i) values[i] = TruncToInt32(decoded[i]);
  return true;
}

template <typename Code>
Code BiasCode(float value) {
  if constexpr (std::is_same_v<Code, float>) {
    return value;
  } else {
    return TruncToInt32(value);
  }
}

std::int64_t RoundUp(std::int64_t value, std::int64_t step) { return (value + step - 1) / step * step; }

}  // namespace

template <typename T>
int LayerFullyConnected<T>::SetWeights(std::int32_t input_count, std::int32_t output_count,
                                       const CodeOf<T>* row_major_weights, const float* bias_values,
                                       std::int64_t bias_count) {
  using Code = CodeOf<T>;
  const std::int64_t x = input_count, y = output_count;
  const std::int64_t packed_count = std::is_same_v<T, float> ? x * RoundUp(y, 16) : 0;
  if (weight_storage.data == nullptr) {
    const std::int64_t bytes = 4 * (x * y + bias_count + x * RoundUp(y, 16));
    if (weight_storage.Reserve(static_cast<std::size_t>(bytes), 3, 32) != 0) return -2;
  }
  biases = BlockBuffer<Code>(weight_storage.Allocate<Code>(static_cast<std::size_t>(bias_count), 4));
  for (std::int64_t o = 0; o < bias_count; ++o) *biases.At(o) = BiasCode<Code>(bias_values[o]);
  weights = BlockMatrix<Code>(weight_storage.Allocate<Code>(static_cast<std::size_t>(x * y), 4), y, x);
  for (std::int64_t o = 0; o < y; ++o) {
    for (std::int64_t i = 0; i < x; ++i) *weights.At(o, i) = row_major_weights[o * x + i];
  }
  input_width = input_count;
  input_height = input_channels = 1;
  output_width = output_count;
  output_height = output_channels = 1;
  if constexpr (std::is_same_v<T, float>) {
    packed_weights = BlockBuffer<float>(weight_storage.Allocate<float>(static_cast<std::size_t>(packed_count), 32));
    PackFullyConnectedWeights(weights, packed_weights.data);
  }
  return 0;
}

template <typename T>
int LayerFullyConnected<T>::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&,
                                 int layer_index, bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  // Over linquant8 codes this layer has no arithmetic: the model is refused.
  if constexpr (std::is_same_v<T, linquant8>) {
    return -1;
  } else {
    const std::int32_t x = message.weights_size_xy().x();
    const std::int32_t y = message.weights_size_xy().y();
    if (x < 1 || y < 1) return -1;
    const std::int64_t count = std::int64_t{x} * y;
    std::vector<CodeOf<T>> values;
    bool decoded;
    if constexpr (std::is_same_v<T, float>) {
      decoded = internal::DecodeFloatWeights(message, count, values);
    } else {
      decoded = DecodeIntegerWeights(message, count, values);
    }
    if (!decoded || message.biases_size() != y) {
      internal::ReportLoadError("Inconsistent layer: " + name);
      return -1;
    }
    const int result = SetWeights(x, y, values.data(), message.biases().data(), message.biases_size());
    if (result != 0) return result;
    internal::LoadRange(*this, message);
    return 0;
  }
}

template <typename T>
int LayerFullyConnected<T>::Configure(const LayerParameters& params) {
  if constexpr (!std::is_same_v<T, float>) {
    return -3;
  } else {
    const std::int64_t x = params.input_count, y = params.output_count;
    if (x < 1 || y < 1 || static_cast<std::int64_t>(params.weights.size()) != x * y ||
        static_cast<std::int64_t>(params.biases.size()) != y || weight_storage.data != nullptr) {
      return -1;
    }
    std::vector<float> values(params.weights);
    if (params.integer_weights) {
      for (float& w : values) w = std::trunc(w);
    }
    name = params.name;
    inputs = params.inputs;
    const int result = SetWeights(params.input_count, params.output_count, values.data(), params.biases.data(), y);
    range_begin = params.range_begin;
    range_end = params.range_end;
    return result;
  }
}

template <typename T>
int LayerFullyConnected<T>::Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info, float) const {
  if constexpr (!std::is_same_v<T, float>) {
    return -3;
  } else {
    if (in == nullptr || out == nullptr || info == nullptr) return -1;
    const int expected = ShapeElements(input_width, input_height, input_channels);
    if (GetInputSize(*info) != expected || expected < 0) return -1;
    ComputeOutputShape(*info);
    auto* dst = static_cast<float*>(out);
    const std::int64_t outputs = static_cast<std::int64_t>(weights.rows);
    std::memcpy(dst, biases.data, static_cast<std::size_t>(outputs) * sizeof(float));
    const auto* src = static_cast<const float*>(in);
    if (piximg::CpuHasAvx2()) {
      internal::AccumulateFullyConnectedAvx2(src, expected, packed_weights.data, outputs, dst);
    } else {
      internal::AccumulateFullyConnectedSse(src, expected, packed_weights.data, outputs, dst);
    }
    return 0;
  }
}

template class LayerFullyConnected<float>;
template class LayerFullyConnected<linquant8>;
template class LayerFullyConnected<linquant32>;

}  // namespace Perceptron
