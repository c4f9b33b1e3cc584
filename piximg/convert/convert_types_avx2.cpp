// 256-bit run of the single-precision to byte conversion: the rule of the
// 128-bit run (max with 0, which also turns NaN into 0, min with 255,
// truncation) on 32 samples a step.

#include <immintrin.h>

#include <cstdint>

#include "piximg/convert/convert_types_rows.h"

std::int64_t ConvertRunReal32ToUint8(std::uint8_t* dst, const float* src, std::int64_t n) {
  const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps(),
               top = _mm256_set1_ps(255.0f);
  const auto eight = [&](std::int64_t at) {
    const __m256 y = _mm256_add_ps(_mm256_loadu_ps(src + at), half);
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(y, zero), top));
  };
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // In-lane packs leave the groups of four in the order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i a = _mm256_packs_epi32(eight(i), eight(i + 8));
    const __m256i b = _mm256_packs_epi32(eight(i + 16), eight(i + 24));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b),
                                                    _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  return i;
}
