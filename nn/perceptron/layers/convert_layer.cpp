#include "nn/perceptron/convert_layer.h"

#include <smmintrin.h>

#include <cstring>

#include "nn/perceptron/internal/layer_common.h"

namespace Perceptron {

using internal::ClampToByte;
using internal::TruncToInt32;

int ConvertLayerBase::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&, int layer_index,
                           bool sequential_inputs) {
  name = "convert_layer";
  internal::LoadShapePreservingShape(*this, message);
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  range_begin = range_end = -1;
  return 0;
}

int ConvertLayerBase::Configure(const LayerParameters&) { return -3; }

void ConvertLayerBase::ComputeOutputShape(AdditionalInfo& info) const { internal::KeepShape(info); }

void ConvertLayerBase::FillInfo(AdditionalInfo& info) const { internal::FillNonSpatialInfo(*this, info); }

int ConvertLayerBase::GetType() const { return MRLT_CONVERT; }

namespace {

// The smallest and largest of n values (0 and 0 for none); a value replaces
// the running extreme only when it compares below (above) it.
template <typename T>
void FindRange(const T* in, std::int64_t n, T& lo, T& hi) {
  lo = hi = T{0};
  if (n <= 0) return;
  lo = hi = in[0];
  for (std::int64_t i = 1; i < n; ++i) {
    if (in[i] < lo) lo = in[i];
    if (in[i] > hi) hi = in[i];
  }
}

// code = clamp(trunc(x * m + z), 0, 255), four codes at a time.
void QuantizeToBytes(const float* in, std::uint8_t* out, std::int64_t n, float m, float z) {
  std::int64_t i = 0;
  const __m128 vm = _mm_set1_ps(m);
  const __m128 vz = _mm_set1_ps(z);
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi32(255);
  for (; i + 16 <= n; i += 16) {
    __m128i c[4];
    for (int k = 0; k < 4; ++k) {
      const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4 * k), vm), vz);
      c[k] = _mm_min_epi32(_mm_max_epi32(_mm_cvttps_epi32(y), zero), top);
    }
    const __m128i words = _mm_packus_epi32(c[0], c[1]);
    const __m128i words2 = _mm_packus_epi32(c[2], c[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words2));
  }
  for (; i < n; ++i) out[i] = ClampToByte(TruncToInt32(in[i] * m + z));
}

void FloatToLinquant8(const float* in, std::uint8_t* out, std::int64_t n, AdditionalInfo& info) {
  float lo, hi;
  FindRange(in, n, lo, hi);
  float s = 1.0f, m = 1.0f;
  int z = 0;
  float w = 0.0f, r = 0.0f;
  bool all_zero = false;
  if (lo < 0.0f) {
    w = -lo;
    r = hi > 0.0f ? hi - lo : -lo;
  } else if (hi > 0.0f) {
    w = 0.0f;
    r = hi;
  } else {
    all_zero = true;
  }
  if (!all_zero) {
    if (r > 1e-10f) {
      s = r / 255.0f;
      z = ClampToByte(TruncToInt32(w / s));
      m = 1.0f / s;
    } else {
      z = ClampToByte(TruncToInt32(w));
    }
  }
  info.quant_scale = s;
  info.quant_zero_point = z;
  QuantizeToBytes(in, out, n, m, static_cast<float>(z));
}

void FloatToLinquant32(const float* in, std::int32_t* out, std::int64_t n, AdditionalInfo& info) {
  float lo, hi;
  FindRange(in, n, lo, hi);
  const float s = (lo - hi > 1e-10f || hi - lo > 1e-10f) ? (hi - lo) / 255.0f : 1.0f;
  info.quant_scale = s;
  const float m = 1.0f / s;
  const std::int64_t whole = n / 4 * 4;
  const __m128 vm = _mm_set1_ps(m);
  for (std::int64_t i = 0; i < whole; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(in + i), vm)));
  }
  for (std::int64_t i = whole; i < n; ++i) out[i] = TruncToInt32(in[i] / s);
}

void Linquant32ToLinquant8(const std::int32_t* in, std::uint8_t* out, std::int64_t n, AdditionalInfo& info) {
  std::int32_t lo32, hi32;
  FindRange(in, n, lo32, hi32);
  const std::int64_t lo = std::min<std::int64_t>(lo32, 0);
  const std::int64_t hi = std::max<std::int64_t>(hi32, 0);
  const std::int64_t d = hi - lo;
  float step = 1.0f;
  int z = 0;
  if (d != 0) {
    step = static_cast<float>(d) / 255.0f;
    z = ClampToByte(TruncToInt32(static_cast<float>(-lo) / step));
  }
  info.quant_scale = step * info.quant_scale;
  info.quant_zero_point = z;
  const float m = 1.0f / step;
  const float fz = static_cast<float>(z);
  for (std::int64_t i = 0; i < n; ++i) out[i] = ClampToByte(TruncToInt32(static_cast<float>(in[i]) * m + fz));
}

void Linquant8ToLinquant32(const std::uint8_t* in, std::int32_t* out, std::int64_t n, AdditionalInfo& info) {
  const int z = info.quant_zero_point & 0xFF;
  for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<std::int32_t>(in[i]) - z;
  info.quant_zero_point = 0;
}

void Linquant8ToFloat(const std::uint8_t* in, float* out, std::int64_t n, AdditionalInfo& info) {
  const int z = info.quant_zero_point & 0xFF;
  const float s = info.quant_scale;
  for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(static_cast<int>(in[i]) - z) * s;
  info.quant_scale = 0.0f;
}

void Linquant32ToFloat(const std::int32_t* in, float* out, std::int64_t n, AdditionalInfo& info) {
  const float s = info.quant_scale;
  const __m128 vs = _mm_set1_ps(s);
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 q = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    _mm_storeu_ps(out + i, _mm_mul_ps(q, vs));
  }
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * s;
  info.quant_scale = 0.0f;
}

}  // namespace

template <typename In, typename Out>
int LayerConvert<In, Out>::Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info, float) const {
  if (in == nullptr || out == nullptr || info == nullptr) return -1;
  ComputeOutputShape(*info);
  const int n = GetInputSize(*info);
  if (n < 0) return -1;
  const auto* src = static_cast<const CodeOf<In>*>(in);
  auto* dst = static_cast<CodeOf<Out>*>(out);
  if constexpr (std::is_same_v<In, Out>) {
    if (n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(CodeOf<In>));
  } else if constexpr (std::is_same_v<In, float> && std::is_same_v<Out, linquant8>) {
    FloatToLinquant8(src, dst, n, *info);
  } else if constexpr (std::is_same_v<In, float> && std::is_same_v<Out, linquant32>) {
    FloatToLinquant32(src, dst, n, *info);
  } else if constexpr (std::is_same_v<In, linquant32> && std::is_same_v<Out, linquant8>) {
    Linquant32ToLinquant8(src, dst, n, *info);
  } else if constexpr (std::is_same_v<In, linquant8> && std::is_same_v<Out, linquant32>) {
    Linquant8ToLinquant32(src, dst, n, *info);
  } else if constexpr (std::is_same_v<In, linquant8> && std::is_same_v<Out, float>) {
    Linquant8ToFloat(src, dst, n, *info);
  } else {
    static_assert(std::is_same_v<In, linquant32> && std::is_same_v<Out, float>);
    Linquant32ToFloat(src, dst, n, *info);
  }
  return 0;
}

template class LayerConvert<float, float>;
template class LayerConvert<float, linquant8>;
template class LayerConvert<float, linquant32>;
template class LayerConvert<linquant8, float>;
template class LayerConvert<linquant8, linquant8>;
template class LayerConvert<linquant8, linquant32>;
template class LayerConvert<linquant32, float>;
template class LayerConvert<linquant32, linquant8>;
template class LayerConvert<linquant32, linquant32>;

}  // namespace Perceptron
