#include "nn/tensor/internal/quantize_rows.h"

#include <smmintrin.h>

#include <algorithm>

namespace nnalgebra::internal {

namespace {

inline __m128 Load4(const float* p) { return _mm_loadu_ps(p); }
inline __m128 Load4(const std::int32_t* p) {
  return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Four groups of four values as truncated int32 (0x80000000 for NaN and
// values out of range, as TruncToInt32), then packed with signed saturation
// to eight int16 twice.
template <typename T>
inline void Step16(const T* in, __m128 inv, __m128 offset, __m128i& low, __m128i& high) {
  const auto q = [&](int k) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(Load4(in + 4 * k), inv), offset));
  };
  low = _mm_packs_epi32(q(0), q(1));
  high = _mm_packs_epi32(q(2), q(3));
}

inline float AsFloat(float x) { return x; }
inline float AsFloat(std::int32_t x) { return static_cast<float>(x); }

}  // namespace

template <typename T>
void QuantizeToU8Scalar(std::uint8_t* out, const T* in, std::uint64_t n, float inv, float offset) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const float v = AsFloat(in[i]) * inv;
    const std::int32_t t = TruncToInt32(v + offset);
    out[i] = static_cast<std::uint8_t>(std::clamp<std::int32_t>(t, 0, 255));
  }
}

template <typename T>
void QuantizeToU8(std::uint8_t* out, const T* in, std::uint64_t n, float inv, float offset) {
  const __m128 vinv = _mm_set1_ps(inv);
  const __m128 voff = _mm_set1_ps(offset);
  std::uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i low, high;
    Step16(in + i, vinv, voff, low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  QuantizeToU8Scalar(out + i, in + i, n - i, inv, offset);
}

template <typename T>
void QuantizeToS5Scalar(std::int8_t* out, const T* in, std::uint64_t n, float inv, float offset,
                        std::int32_t qmin, std::int32_t qmax) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const float v = AsFloat(in[i]) * inv;
    const std::int32_t t = TruncToInt32(v + offset);
    out[i] = static_cast<std::int8_t>(std::clamp(t, qmin, qmax));
  }
}

template <typename T>
void QuantizeToS5(std::int8_t* out, const T* in, std::uint64_t n, float inv, float offset,
                  std::int32_t qmin, std::int32_t qmax) {
  const __m128 vinv = _mm_set1_ps(inv);
  const __m128 voff = _mm_set1_ps(offset);
  // The limits lie within int8, so limiting after the 16-bit saturation gives
  // the 32-bit limit's result.
  const __m128i lo = _mm_set1_epi16(static_cast<std::int16_t>(qmin));
  const __m128i hi = _mm_set1_epi16(static_cast<std::int16_t>(qmax));
  std::uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i low, high;
    Step16(in + i, vinv, voff, low, high);
    low = _mm_min_epi16(_mm_max_epi16(low, lo), hi);
    high = _mm_min_epi16(_mm_max_epi16(high, lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi16(low, high));
  }
  QuantizeToS5Scalar(out + i, in + i, n - i, inv, offset, qmin, qmax);
}

namespace {

template <bool Signed>
inline __m128i Widen(__m128i bytes) {
  return Signed ? _mm_cvtepi8_epi32(bytes) : _mm_cvtepu8_epi32(bytes);
}

// Four groups of four codes widened to int32, less the zero point, as floats
// times the scale.
template <bool Signed>
void DequantizeBytes(float* out, const std::uint8_t* in, std::uint64_t n, std::int32_t zeroPoint,
                     float scale) {
  const __m128i z = _mm_set1_epi32(zeroPoint);
  const __m128 s = _mm_set1_ps(scale);
  const auto store = [&](float* o, __m128i q) {
    _mm_storeu_ps(o, _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(q, z)), s));
  };
  std::uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    store(out + i, Widen<Signed>(bytes));
    store(out + i + 4, Widen<Signed>(_mm_srli_si128(bytes, 4)));
    store(out + i + 8, Widen<Signed>(_mm_srli_si128(bytes, 8)));
    store(out + i + 12, Widen<Signed>(_mm_srli_si128(bytes, 12)));
  }
  for (; i < n; ++i) {
    const std::int32_t q = Signed ? static_cast<std::int8_t>(in[i]) : in[i];
    out[i] = static_cast<float>(q - zeroPoint) * scale;
  }
}

}  // namespace

void DequantizeU8(float* out, const std::uint8_t* in, std::uint64_t n, std::int32_t zeroPoint,
                  float scale) {
  DequantizeBytes<false>(out, in, n, zeroPoint, scale);
}

void DequantizeS5(float* out, const std::int8_t* in, std::uint64_t n, std::int32_t zeroPoint,
                  float scale) {
  DequantizeBytes<true>(out, reinterpret_cast<const std::uint8_t*>(in), n, zeroPoint, scale);
}

void DequantizeI32(float* out, const std::int32_t* in, std::uint64_t n, float scale) {
  const __m128 s = _mm_set1_ps(scale);
  std::uint64_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(out + i, _mm_mul_ps(Load4(in + i), s));
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * scale;
}

#define QZ_INSTANTIATE(T)                                                                      \
  template void QuantizeToU8Scalar<T>(std::uint8_t*, const T*, std::uint64_t, float, float);  \
  template void QuantizeToU8<T>(std::uint8_t*, const T*, std::uint64_t, float, float);        \
  template void QuantizeToS5Scalar<T>(std::int8_t*, const T*, std::uint64_t, float, float,    \
                                      std::int32_t, std::int32_t);                            \
  template void QuantizeToS5<T>(std::int8_t*, const T*, std::uint64_t, float, float,          \
                                std::int32_t, std::int32_t);
QZ_INSTANTIATE(float)
QZ_INSTANTIATE(std::int32_t)
#undef QZ_INSTANTIATE

}  // namespace nnalgebra::internal
