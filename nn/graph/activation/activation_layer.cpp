// The activation layer and the element loops of its functions.

#include "nn/graph/activation_layer.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace nnalgebra {

namespace {

constexpr float kOneTolerance = 1e-5f;
constexpr float kIntegerTolerance = 1e-6f;

// Float to int32 toward zero; NaN and values outside int32 give INT32_MIN.
std::int32_t TruncI32(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The exponent of the repeated-squaring path of "rf": roundf(a) as a 64-bit
// integer, of which the low 32 bits count; taken when a lies within 1e-6 of
// that unsigned value (so negative exponents never take it).
bool IntegerExponent(float a, std::uint32_t& n) {
  const auto wide = static_cast<std::int64_t>(std::roundf(a));
  n = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide));
  return std::fabs(a - static_cast<float>(n)) < kIntegerTolerance;
}

float PowerBySquaring(float x, std::uint32_t n) {
  float w = 1.0f;
  float v = x;
  for (;;) {
    if ((n & 1u) != 0) w = w * v;
    n >>= 1;
    if (n == 0) break;
    v = v * v;
  }
  return w;
}

float Tanh(float x) {
  const float e = ::expf(x);
  // Where expf or its reciprocal leaves the float range the quotient would
  // be inf/inf; the limit is exact there.
  if (std::isinf(e)) return 1.0f;
  const float r = 1.0f / e;
  if (std::isinf(r)) return -1.0f;
  return (e - r) / (e + r);
}

float SoftRelu(float x) {
  const float e = ::expf(x);
  if (std::isinf(e)) return x;
  return ::logf(e + 1.0f);
}

template <typename F>
void Loop(float* out, const float* in, std::uint64_t count, F f) {
  for (std::uint64_t i = 0; i < count; ++i) out[i] = f(in[i]);
}

// Four floats at a time, then the rest one by one; both give the scalar
// formula's bits.
template <typename V, typename F>
void Loop4(float* out, const float* in, std::uint64_t count, V v, F f) {
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(out + i, v(_mm_loadu_ps(in + i)));
  for (; i < count; ++i) out[i] = f(in[i]);
}

void ActivateFloat(const ActFunction& f, const float* in, float* out, std::uint64_t count) {
  const float a = f.a;
  const float b = f.b;
  switch (f.type) {
    case kActSymRelu:
      Loop(out, in, count, [](float x) { return x < -1.0f ? -1.0f : (x < 1.0f ? x : 1.0f); });
      return;
    case kActIdentity:
      if (out != in) std::memmove(out, in, count * sizeof(float));
      return;
    case kActTanh:
      Loop(out, in, count, Tanh);
      return;
    case kActRelu: {
      // max(0, x) in this operand order keeps -0 and NaN as they are.
      const __m128 zero = _mm_setzero_ps();
      Loop4(out, in, count, [&](__m128 x) { return _mm_max_ps(zero, x); },
            [](float x) { return x < 0.0f ? 0.0f : x; });
      return;
    }
    case kActLogistic:
      Loop(out, in, count, [](float x) { return 1.0f / (::expf(-x) + 1.0f); });
      return;
    case kActLinear: {
      const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
      Loop4(out, in, count, [&](__m128 x) { return _mm_add_ps(_mm_mul_ps(x, va), vb); },
            [&](float x) { return x * a + b; });
      return;
    }
    case kActRf: {
      if (std::fabs(a - 1.0f) < kOneTolerance) {
        const __m128 vb = _mm_set1_ps(b);
        const __m128 sign = _mm_set1_ps(-0.0f);
        Loop4(out, in, count,
              [&](__m128 x) { return _mm_div_ps(x, _mm_add_ps(_mm_andnot_ps(sign, x), vb)); },
              [&](float x) { return x / (std::fabs(x) + b); });
        return;
      }
      std::uint32_t n = 0;
      if (IntegerExponent(a, n)) {
        Loop(out, in, count, [&](float x) {
          const float w = PowerBySquaring(x, n);
          return w / (std::fabs(w) + b);
        });
      } else {
        Loop(out, in, count, [&](float x) {
          const float p = ::powf(x, a);
          return p / (std::fabs(p) + b);
        });
      }
      return;
    }
    case kActAbs: {
      const __m128 sign = _mm_set1_ps(-0.0f);
      Loop4(out, in, count, [&](__m128 x) { return _mm_andnot_ps(sign, x); },
            [](float x) { return std::fabs(x); });
      return;
    }
    case kActLn:
      Loop(out, in, count, [](float x) { return ::logf(x); });
      return;
    case kActSoftRelu:
      Loop(out, in, count, SoftRelu);
      return;
    case kActExp:
      Loop(out, in, count, [](float x) { return ::expf(x); });
      return;
    case kActSymPow:
      Loop(out, in, count, [&](float x) {
        return x >= 0.0f ? (::powf(x + 1.0f, a) - 1.0f) / a : (1.0f - ::powf(1.0f - x, a)) / a;
      });
      return;
    default:
      break;
  }
}

bool ComputesFloat(std::int32_t type) {
  return type >= kActSymRelu && type <= kActSymPow && type != kActThreshold && type != kActPow &&
         type != kActSqrt;
}

bool ComputesI32(std::int32_t type) {
  switch (type) {
    case kActSymRelu:
    case kActIdentity:
    case kActRelu:
    case kActRf:
    case kActAbs:
    case kActLn:
    case kActExp:
      return true;
    default:
      return false;
  }
}

void ActivateI32(const ActFunction& f, float s, const std::int32_t* in, std::int32_t* out, std::uint64_t count) {
  const float a = f.a;
  const float b = f.b;
  const float inv = 1.0f / s;
  switch (f.type) {
    case kActSymRelu: {
      const std::int32_t lo = TruncI32(-1.0f / std::fabs(s));
      const std::int64_t high = -static_cast<std::int64_t>(lo);
      const auto hi = static_cast<std::int32_t>(
          high > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max() : high);
      for (std::uint64_t i = 0; i < count; ++i) out[i] = in[i] < lo ? lo : (in[i] > hi ? hi : in[i]);
      return;
    }
    case kActIdentity:
      if (out != in) std::memmove(out, in, count * sizeof(std::int32_t));
      return;
    case kActRelu:
      for (std::uint64_t i = 0; i < count; ++i) out[i] = in[i] < 0 ? 0 : in[i];
      return;
    case kActAbs:
      // Two's complement: INT32_MIN stays itself.
      for (std::uint64_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint32_t>(in[i]);
        out[i] = static_cast<std::int32_t>(in[i] < 0 ? 0u - u : u);
      }
      return;
    case kActRf: {
      if (std::fabs(a - 1.0f) < kOneTolerance) {
        for (std::uint64_t i = 0; i < count; ++i) {
          const auto q = static_cast<float>(in[i]);
          out[i] = TruncI32(q / (std::fabs(s * q) + b));
        }
        return;
      }
      std::uint32_t n = 0;
      const bool integer = IntegerExponent(a, n);
      for (std::uint64_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(in[i]) * s;
        const float p = integer ? PowerBySquaring(x, n) : ::powf(x, a);
        out[i] = TruncI32(p / (std::fabs(p) + b) * inv);
      }
      return;
    }
    case kActLn:
      for (std::uint64_t i = 0; i < count; ++i) out[i] = TruncI32(::logf(static_cast<float>(in[i]) * s) * inv);
      return;
    case kActExp:
      for (std::uint64_t i = 0; i < count; ++i) out[i] = TruncI32(::expf(static_cast<float>(in[i]) * s) * inv);
      return;
    default:
      return;
  }
}

template <DataType T>
constexpr const char* kCpuWhere = "";
template <>
constexpr const char* kCpuWhere<DataType::Real32> =
    "activate_cpu_<nnalgebra::DataType::Real32, nnalgebra::DataType::Real32>";
template <>
constexpr const char* kCpuWhere<DataType::LinQuantI32> =
    "activate_cpu_<nnalgebra::DataType::LinQuantI32, nnalgebra::DataType::LinQuantI32>";

}  // namespace

template <DataType T>
void activate(const ActFunction& f, const IMatrix2& in, IMatrix2& out) {
  NNAssertMsg(in.dataType() == T, "activate", "ActFunction::activate: Input data type does not match!");
  NNAssertMsg(out.dataType() == T, "activate", "ActFunction::activate: Output data type does not match!");
  // The loop reads and writes one contiguous run of the input's length.
  NNAssertMsg(in.size() == out.size() && in.isContiguous() && out.isContiguous(), "activate",
              "ActFunction::activate: the output does not hold the input's elements");
  const std::uint64_t count = in.size();
  if constexpr (T == DataType::Real32) {
    NNAssertMsg(ComputesFloat(f.type), kCpuWhere<T>, "ActFunction::activate_cpu_: Unknown activation type");
    if (count != 0) ActivateFloat(f, in.data<float>(), out.data<float>(), count);
  } else {
    const auto& qin = dynamic_cast<const IMatrixLinquant32&>(in);
    auto& qout = dynamic_cast<IMatrixLinquant32&>(out);
    float s = 1.0f;
    if (qin.scales() != nullptr) s = qin.scales()[0].scale;
    if (qout.scales() != nullptr) qout.scales()[0].scale = s;
    NNAssertMsg(ComputesI32(f.type), kCpuWhere<T>, "ActFunction::activate_cpu_: Unknown activation type");
    if (count != 0) ActivateI32(f, s, in.data<std::int32_t>(), out.data<std::int32_t>(), count);
  }
}

template void activate<DataType::Real32>(const ActFunction&, const IMatrix2&, IMatrix2&);
template void activate<DataType::LinQuantI32>(const ActFunction&, const IMatrix2&, IMatrix2&);

template <DataType T>
ActivationLayer<T>::ActivationLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                    const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  const qz::yajl::Node neuron = description.MaybeChild("neuron");
  a = neuron.MaybeChild("a").AsFloat(0.0f);
  b = neuron.MaybeChild("b").AsFloat(0.0f);
  actType = ActivationTypeFromName(neuron.MaybeChild("type").AsString());
  NNAssert(actType != kActNone, "ActivationLayer");
  activation = ActFunction{actType, a, b};
}

template <DataType T>
ActivationLayer<T>::~ActivationLayer() = default;

template <DataType T>
int ActivationLayer<T>::forward(TensorMap& tensors, const char* where, const std::string& prefix) const {
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& output = layer_io::Tensor(tensors, name, where);
  layer_io::CheckTypes(input, output, T, where, prefix);
  activate<T>(activation, input, output);
  return 0;
}

template <DataType T>
int ActivationLayer<T>::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  // The inference messages carry the conversion layer's class name.
  return forward(tensors, "infer_fprop_", "LayerConvert::infer_fprop_");
}

template <DataType T>
int ActivationLayer<T>::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  return forward(tensors, "train_fprop_", "ActivationLayer::train_fprop_");
}

template <DataType T>
int ActivationLayer<T>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  const std::string& input = layer_io::FirstName(inputNames);
  const IMatrix2* in = tensors.at(input);
  const IMatrix2* out = tensors.at(name);
  tensors.at(getGradName());
  const auto found = tensors.find(getGradName(input));
  if (found == tensors.end() || dynamic_cast<const IMatrixFloat*>(found->second) == nullptr) return 0;
  // The gradient would need device tensors, which this system has not.
  if constexpr (T == DataType::LinQuantI32) NNAssert(false, "create");
  NNAssertMsg(in != nullptr && in->dataType() == T, "computeGrad",
              "ActFunction::computeGrad: Input data type does not match!");
  NNAssertMsg(out != nullptr && out->dataType() == T, "computeGrad",
              "ActFunction::computeGrad: Output data type does not match!");
  NNAssertMsg(false, "computeGrad", "ActFunction::computeGrad: Unable to backprop");
  return 0;
}

template <DataType T>
void ActivationLayer<T>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                         PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

template <DataType T>
void ActivationLayer<T>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                         const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Key("neuron");
  emitter.OpenObject();
  emitter.Field("type", ActivationTypeName(activation.type));
  emitter.Field("a", a);
  emitter.Field("b", b);
  emitter.CloseObject();
}

template class ActivationLayer<DataType::Real32>;
template class ActivationLayer<DataType::LinQuantI32>;

void RegisterActivationLayers() {
  RegisterLayerType("neuron", DataType::Real32, LayerCreatorOf<ActivationLayer<DataType::Real32>>());
  RegisterLayerType("neuron", DataType::LinQuantI32, LayerCreatorOf<ActivationLayer<DataType::LinQuantI32>>());
}

}  // namespace nnalgebra
