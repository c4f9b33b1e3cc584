#include "nn/matmul/internal/requantize.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

namespace nnalgebra::internal {

namespace {

inline float LimitU8(float y, float upper) {
  if (!(y > 0.0f)) return 0.0f;  // NaN too
  return y < upper ? y : upper;
}

}  // namespace

void RequantizeU8(const std::int32_t* acc, std::int64_t count, float factor, float zero, float upper,
                  std::uint8_t* out) {
  const __m128 m = _mm_set1_ps(factor);
  const __m128 z = _mm_set1_ps(zero);
  const __m128 u = _mm_set1_ps(upper);
  const __m128 lo = _mm_setzero_ps();
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)));
    __m128 y = _mm_add_ps(_mm_mul_ps(a, m), z);
    y = _mm_min_ps(_mm_max_ps(y, lo), u);  // max(NaN, 0) gives 0
    // Codes are within 0..255 here, so the saturating packs keep them.
    const __m128i c = _mm_cvttps_epi32(y);
    const int four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(c, c), c));
    std::memcpy(out + i, &four, 4);
  }
  for (; i < count; ++i) {
    const float y = static_cast<float>(acc[i]) * factor + zero;
    out[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(LimitU8(y, upper)));
  }
}

void RequantizeS5(const std::int32_t* acc, std::int64_t count, float factor, float zero, float half,
                  bool half_even, std::int8_t* out) {
  std::int64_t i = 0;
  if (half_even) {
    const __m128 m = _mm_set1_ps(factor);
    const __m128 z = _mm_set1_ps(zero);
    const __m128 hi = _mm_set1_ps(half);
    const __m128 lo = _mm_set1_ps(-half);
    for (; i + 4 <= count; i += 4) {
      const __m128 a = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)));
      __m128 y = _mm_add_ps(_mm_mul_ps(a, m), z);
      // The upper bound first, then the lower; a NaN passes the first and
      // is replaced by the lower bound.
      y = _mm_max_ps(_mm_min_ps(hi, y), lo);
      y = _mm_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      // Codes are within -127..127 here, so the saturating packs keep them.
      const __m128i c = _mm_cvttps_epi32(y);
      const int four = _mm_cvtsi128_si32(_mm_packs_epi16(_mm_packs_epi32(c, c), c));
      std::memcpy(out + i, &four, 4);
    }
  }
  for (; i < count; ++i) {
    float y = static_cast<float>(acc[i]) * factor + zero;
    if (std::isnan(y)) y = -half;
    y = y < half ? y : half;
    y = y > -half ? y : -half;
    const float r = half_even ? std::nearbyint(y) : std::round(y);
    out[i] = static_cast<std::int8_t>(static_cast<std::int32_t>(r));
  }
}

}  // namespace nnalgebra::internal

namespace nnalgebra::internal {

void RequantizeU8Rows(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero, float upper,
                      std::uint8_t* out, std::size_t out_stride, bool avx2) {
  if (avx2 && h % 8 == 0) return RequantizeU8RowsAvx2(tile, n, h, factor, zero, upper, out, out_stride);
  for (std::int64_t j = 0; j < n; ++j) RequantizeU8(tile + j * h, h, factor, zero, upper, out + j * out_stride);
}

void RequantizeS5Rows(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero, float half,
                      bool half_even, std::int8_t* out, std::size_t out_stride, bool avx2) {
  if (avx2 && half_even && h % 8 == 0) return RequantizeS5RowsAvx2(tile, n, h, factor, zero, half, out, out_stride);
  for (std::int64_t j = 0; j < n; ++j)
    RequantizeS5(tile + j * h, h, factor, zero, half, half_even, out + j * out_stride);
}

}  // namespace nnalgebra::internal
