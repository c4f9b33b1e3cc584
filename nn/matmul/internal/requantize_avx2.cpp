// 8-lane forms of the chunk conversions: per value the same single-precision
// operations, limits and rounding as the 4-lane forms, so the same codes.

#include <immintrin.h>

#include <cstring>

#include "nn/matmul/internal/requantize.h"

namespace nnalgebra::internal {

void RequantizeU8RowsAvx2(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero,
                          float upper, std::uint8_t* out, std::size_t out_stride) {
  const __m256 m = _mm256_set1_ps(factor);
  const __m256 z = _mm256_set1_ps(zero);
  const __m256 u = _mm256_set1_ps(upper);
  const __m256 lo = _mm256_setzero_ps();
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t* acc = tile + j * h;
    std::uint8_t* o = out + j * out_stride;
    for (std::int64_t i = 0; i < h; i += 8) {
      const __m256 a = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i)));
      __m256 y = _mm256_add_ps(_mm256_mul_ps(a, m), z);
      y = _mm256_min_ps(_mm256_max_ps(y, lo), u);  // max(NaN, 0) gives 0
      const __m256i c = _mm256_cvttps_epi32(y);
      const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
      const long long eight = _mm_cvtsi128_si64(_mm_packus_epi16(w, w));
      std::memcpy(o + i, &eight, 8);
    }
  }
}

void RequantizeS5RowsAvx2(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero,
                          float half, std::int8_t* out, std::size_t out_stride) {
  const __m256 m = _mm256_set1_ps(factor);
  const __m256 z = _mm256_set1_ps(zero);
  const __m256 hi = _mm256_set1_ps(half);
  const __m256 lo = _mm256_set1_ps(-half);
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t* acc = tile + j * h;
    std::int8_t* o = out + j * out_stride;
    for (std::int64_t i = 0; i < h; i += 8) {
      const __m256 a = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i)));
      __m256 y = _mm256_add_ps(_mm256_mul_ps(a, m), z);
      y = _mm256_max_ps(_mm256_min_ps(hi, y), lo);  // a NaN becomes the lower bound
      y = _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      const __m256i c = _mm256_cvttps_epi32(y);
      const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
      const long long eight = _mm_cvtsi128_si64(_mm_packs_epi16(w, w));
      std::memcpy(o + i, &eight, 8);
    }
  }
}

}  // namespace nnalgebra::internal
