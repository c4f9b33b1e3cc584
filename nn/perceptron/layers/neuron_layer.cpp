#include "nn/perceptron/neuron_layer.h"

#include <cmath>
#include <cstring>

#include "nn/perceptron/internal/layer_common.h"

namespace Perceptron {

using internal::ClampToByte;
using internal::TruncToInt32;

namespace {

bool IsActivationKind(std::int32_t kind) { return kind >= AK_TANH && kind <= AK_SIGNED_POWER && kind != 10; }

// v to the power b: v itself for b within 1e-5 of 1; by repeated squaring for
// b within 1e-6 of a whole k in [0, 2^32); else powf.
float PowerRule(float v, float b) {
  if (std::fabs(b - 1.0f) < 1e-5f) return v;
  const float rounded = std::round(b);
  if (std::fabs(rounded) < 9.2e18f) {
    // The whole number's low 32 bits read as unsigned: a negative b wraps far
    // away from itself and takes powf.
    const auto k = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
    if (std::fabs(b - static_cast<float>(k)) < 1e-6f) {
      float result = 1.0f;
      float square = v;
      for (std::uint32_t bits = k; bits != 0; bits >>= 1) {
        if (bits & 1u) result *= square;
        square *= square;
      }
      return result;
    }
  }
  return std::pow(v, b);
}

float Tanh(float x) { return 2.0f / (std::exp(-2.0f * x) + 1.0f) - 1.0f; }

// The activation of one value, for every kind but the softmax.
float Activate(std::int32_t kind, float x, float b, float c) {
  switch (kind) {
    case AK_TANH:
      return Tanh(x);
    case AK_RECTIFIED_TANH: {
      const float t = Tanh(x);
      return t < 0.0f ? 0.0f : t;
    }
    case AK_LINEAR:
      return x * b + c;
    case AK_EXP:
      return std::exp(x);
    case AK_LOG:
      return std::log(x);
    case AK_LOGISTIC:
      return 1.0f / (std::exp(-x) + 1.0f);
    case AK_GAUSSIAN:
      return std::exp(-x * x);
    case AK_RELU:
      return x > 0.0f ? x : 0.0f;
    case AK_CLIPPED_RELU: {
      const float m = 0.0f > x ? 0.0f : x;
      return b > m ? m : b;
    }
    case AK_HARD_TANH:
      return x < -1.0f ? -1.0f : (x < 1.0f ? x : 1.0f);
    case AK_POWER_SOFTSIGN: {
      const float t = PowerRule(x, b);
      return t / (std::fabs(t) + c);
    }
    case AK_ABS:
      return std::fabs(x);
    case AK_SIGN_MIX: {
      if (x < 0.0f) {
        const float v = x * (1.0f - b) - b;
        return v > -1.0f ? v : -1.0f;
      }
      if (x > 0.0f) {
        const float v = x * (1.0f - b) + b;
        return v < 1.0f ? v : 1.0f;
      }
      return 0.0f;
    }
    case AK_SIGNED_LOG:
      if (x > 0.0f) return std::log(x + 1.0f);
      if (x < 0.0f) return -std::log(1.0f - x);
      return 0.0f;
    case AK_SIGNED_POWER:
      if (x >= 0.0f) return (std::pow(x + 1.0f, b) - 1.0f) / b;
      return (1.0f - std::pow(1.0f - x, b)) / b;
    default:
      return x;
  }
}

float SoftmaxGain(const NeuronParameters& p, float scale) { return scale > 0.0f ? scale * p.param_a : p.param_a; }

void FloatSoftmax(float gain, const float* in, float* out, std::int64_t n) {
  if (n <= 0) return;
  float m = in[0];
  for (std::int64_t i = 1; i < n; ++i) {
    if (in[i] > m) m = in[i];
  }
  for (std::int64_t i = 0; i < n; ++i) out[i] = in[i] - m;
  float sum = 0.0f;
  for (std::int64_t i = 0; i < n; ++i) sum = std::exp(gain * out[i]) + sum;
  for (std::int64_t i = 0; i < n; ++i) out[i] = std::exp(gain * out[i]) / sum;
}

void ApplyLinquant32(const NeuronParameters& p, const std::int32_t* in, std::int32_t* out, std::int64_t n,
                     float s, float scale) {
  const float b = p.param_b, c = p.param_c;
  const float inv = 1.0f / s;
  switch (p.activation) {
    case AK_LINEAR:
      for (std::int64_t i = 0; i < n; ++i) out[i] = TruncToInt32((b * s * static_cast<float>(in[i]) + c) * inv);
      return;
    case AK_RELU:
      for (std::int64_t i = 0; i < n; ++i) out[i] = in[i] > 0 ? in[i] : 0;
      return;
    case AK_CLIPPED_RELU: {
      const std::int32_t top = TruncToInt32(b / std::fabs(s));
      for (std::int64_t i = 0; i < n; ++i) out[i] = std::min(std::max(in[i], 0), top);
      return;
    }
    case AK_HARD_TANH: {
      const std::int64_t lo = TruncToInt32(-1.0f / std::fabs(s));
      for (std::int64_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::int32_t>(std::min(std::max<std::int64_t>(in[i], lo), -lo));
      }
      return;
    }
    case AK_ABS:
      // |INT32_MIN| wraps to itself, as the vector instruction gives it.
      for (std::int64_t i = 0; i < n; ++i) {
        out[i] = in[i] < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(in[i])) : in[i];
      }
      return;
    case AK_SOFTMAX: {
      if (n <= 0) return;
      const float gain = SoftmaxGain(p, scale);
      std::int32_t m = in[0];
      for (std::int64_t i = 1; i < n; ++i) m = std::max(m, in[i]);
      float sum = 0.0f;
      for (std::int64_t i = 0; i < n; ++i) {
        const float e = std::exp(static_cast<float>(std::int64_t{in[i]} - m) * gain * s);
        std::memcpy(&out[i], &e, sizeof e);  // the output holds the exponentials until the sum is known
        sum += e;
      }
      for (std::int64_t i = 0; i < n; ++i) {
        float e;
        std::memcpy(&e, &out[i], sizeof e);
        out[i] = TruncToInt32(e / sum / s + 0.5f);
      }
      return;
    }
    case AK_POWER_SOFTSIGN:
      if (std::fabs(b - 1.0f) < 1e-5f) {
        for (std::int64_t i = 0; i < n; ++i) {
          const float q = static_cast<float>(in[i]);
          out[i] = TruncToInt32(q / (std::fabs(s * q) + c));
        }
      } else {
        for (std::int64_t i = 0; i < n; ++i) {
          const float t = PowerRule(static_cast<float>(in[i]) * s, b);
          out[i] = TruncToInt32(t / (std::fabs(t) + c) * inv);
        }
      }
      return;
    case AK_LOGISTIC:
      for (std::int64_t i = 0; i < n; ++i) out[i] = TruncToInt32(inv / (std::exp(-s * static_cast<float>(in[i])) + 1.0f));
      return;
    default:
      for (std::int64_t i = 0; i < n; ++i) {
        out[i] = TruncToInt32(Activate(p.activation, static_cast<float>(in[i]) * s, b, c) * inv);
      }
      return;
  }
}

void ApplyLinquant8(const NeuronParameters& p, const std::uint8_t* in, std::uint8_t* out, std::int64_t n, float s,
                    int z, float scale) {
  const float b = p.param_b, c = p.param_c;
  const float inv = 1.0f / s;
  const float fz = static_cast<float>(z);
  auto encode = [z](std::int32_t code) { return ClampToByte(std::int64_t{z} + code); };
  switch (p.activation) {
    case AK_LINEAR:
      for (std::int64_t i = 0; i < n; ++i) {
        out[i] = encode(TruncToInt32((static_cast<float>(in[i] - z) * (s * b) + c) * inv));
      }
      return;
    case AK_RELU:
      for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::max<int>(in[i], z));
      return;
    case AK_CLIPPED_RELU: {
      const float cap = b / std::fabs(s) + fz;
      const std::int64_t top = cap > 255.0f ? 255 : TruncToInt32(cap);
      for (std::int64_t i = 0; i < n; ++i) out[i] = ClampToByte(std::min<std::int64_t>(std::max<int>(in[i], z), top));
      return;
    }
    case AK_HARD_TANH: {
      const float reach = 1.0f / std::fabs(s);
      const int lo = ClampToByte(TruncToInt32(fz - reach));
      const int hi = ClampToByte(TruncToInt32(fz + reach));
      for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::min(std::max<int>(in[i], lo), hi));
      return;
    }
    case AK_ABS:
      for (std::int64_t i = 0; i < n; ++i) {
        out[i] = in[i] >= z ? in[i] : static_cast<std::uint8_t>(std::min(z + (z - in[i]), 255));
      }
      return;
    case AK_SOFTMAX: {
      if (n <= 0) return;
      const float gain = SoftmaxGain(p, scale);
      int m = in[0];
      for (std::int64_t i = 1; i < n; ++i) m = std::max<int>(m, in[i]);
      auto exponential = [&](std::uint8_t q) { return std::exp(static_cast<float>(q - m) * gain * s); };
      float sum = 0.0f;
      for (std::int64_t i = 0; i < n; ++i) sum += exponential(in[i]);
      for (std::int64_t i = 0; i < n; ++i) out[i] = encode(TruncToInt32(exponential(in[i]) / sum / s + 0.5f));
      return;
    }
    case AK_POWER_SOFTSIGN:
      if (std::fabs(b - 1.0f) < 1e-5f) {
        for (std::int64_t i = 0; i < n; ++i) {
          const float d = static_cast<float>(in[i] - z);
          out[i] = encode(TruncToInt32(d / (std::fabs(s * d) + c)));
        }
      } else {
        for (std::int64_t i = 0; i < n; ++i) {
          const float t = PowerRule(static_cast<float>(in[i] - z) * s, b);
          out[i] = encode(TruncToInt32(t / (std::fabs(t) + c) * inv));
        }
      }
      return;
    default:
      for (std::int64_t i = 0; i < n; ++i) {
        out[i] = encode(TruncToInt32(Activate(p.activation, static_cast<float>(in[i] - z) * s, b, c) * inv));
      }
      return;
  }
}

}  // namespace

void ApplyNeuronFunction(const NeuronParameters& p, const float* in, float* out, std::int64_t n, float scale) {
  if (n <= 0 || !IsActivationKind(p.activation)) return;
  const float b = p.param_b, c = p.param_c;
  switch (p.activation) {
    case AK_SOFTMAX:
      FloatSoftmax(SoftmaxGain(p, scale), in, out, n);
      return;
    case AK_LINEAR:
      for (std::int64_t i = 0; i < n; ++i) out[i] = in[i] * b + c;
      return;
    case AK_RELU:
      for (std::int64_t i = 0; i < n; ++i) out[i] = in[i] > 0.0f ? in[i] : 0.0f;
      return;
    case AK_ABS:
      for (std::int64_t i = 0; i < n; ++i) out[i] = std::fabs(in[i]);
      return;
    default:
      for (std::int64_t i = 0; i < n; ++i) out[i] = Activate(p.activation, in[i], b, c);
      return;
  }
}

int NeuronLayerBase::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&, int layer_index,
                          bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  if (!message.has_neuron_function()) return -1;
  const int code = message.neuron_function();
  if (code < 0 || code > 14) return -1;
  parameters.activation = code < 10 ? code : code + 1;
  if (message.has_neuron_a()) parameters.param_a = message.neuron_a();
  if (message.has_neuron_b()) parameters.param_b = message.neuron_b();
  if (message.has_neuron_c()) parameters.param_c = message.neuron_c();
  internal::LoadShapePreservingShape(*this, message);
  if (message.has_channels() && input_channels < 1) return -1;
  if (message.has_input_size() && (input_width < 1 || input_height < 1)) return -1;
  if (ShapeElements(input_width, input_height, input_channels) == -1 && input_channels != -1) return -4;
  internal::LoadRange(*this, message);
  return 0;
}

int NeuronLayerBase::Configure(const LayerParameters& params) {
  if (!IsActivationKind(params.activation)) return -1;
  name = params.name;
  inputs = params.inputs;
  input_channels = output_channels = params.channels;
  input_width = output_width = params.input_width;
  input_height = output_height = params.input_height;
  parameters.activation = params.activation;
  if (params.param_a) parameters.param_a = *params.param_a;
  if (params.param_b) parameters.param_b = *params.param_b;
  if (params.param_c) parameters.param_c = *params.param_c;
  range_begin = params.range_begin;
  range_end = params.range_end;
  return 0;
}

void NeuronLayerBase::ComputeOutputShape(AdditionalInfo& info) const { internal::KeepShape(info); }

void NeuronLayerBase::FillInfo(AdditionalInfo& info) const {
  internal::FillNonSpatialInfo(*this, info);
  info.activation = parameters.activation;
}

int NeuronLayerBase::GetType() const { return MRLT_NEURON; }

template <typename T>
int LayerNeuron<T>::Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info, float softmax_scale) const {
  if (in == nullptr || out == nullptr || info == nullptr) return -1;
  ComputeOutputShape(*info);
  const int n = GetInputSize(*info);
  if (n < 0) return -1;
  if constexpr (std::is_same_v<T, float>) {
    ApplyNeuronFunction(parameters, static_cast<const float*>(in), static_cast<float*>(out), n, softmax_scale);
  } else if constexpr (std::is_same_v<T, linquant32>) {
    ApplyLinquant32(parameters, static_cast<const std::int32_t*>(in), static_cast<std::int32_t*>(out), n,
                    info->quant_scale, softmax_scale);
  } else {
    ApplyLinquant8(parameters, static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), n,
                   info->quant_scale, info->quant_zero_point & 0xFF, softmax_scale);
  }
  return 0;
}

template class LayerNeuron<float>;
template class LayerNeuron<linquant8>;
template class LayerNeuron<linquant32>;

}  // namespace Perceptron
