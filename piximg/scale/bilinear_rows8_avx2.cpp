// 256-bit form of the blend of two weighed rows of the 8-bit bilinear
// enlargement.

#include <immintrin.h>

#include "piximg/scale/bilinear_rows8.h"

namespace {

inline std::uint8_t BlendOne(float r0, float l0, float r1, float l1, float wy, float wy1) {
  const float v = r0 * wy1 + l0 * wy1 + l1 * wy + r1 * wy + 0.5f;
  return v >= 255.0f ? 255 : static_cast<std::uint8_t>(static_cast<int>(v));
}

}  // namespace

void BlendRowBilinearUint8(std::uint8_t* dst, const float* r0, const float* l0, const float* r1,
                           const float* l1, float wy, float wy1, int n) {
  const __m256 vwy = _mm256_set1_ps(wy), vwy1 = _mm256_set1_ps(wy1);
  const __m256 half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(255.0f);
  const auto eight = [&](int i) {
    __m256 v = _mm256_mul_ps(_mm256_loadu_ps(r0 + i), vwy1);
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(l0 + i), vwy1));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(l1 + i), vwy));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(r1 + i), vwy));
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(v, half), top));
  };
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    // In-lane packs leave the groups of four samples in the order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i a = _mm256_packs_epi32(eight(i), eight(i + 8));
    const __m256i b = _mm256_packs_epi32(eight(i + 16), eight(i + 24));
    const __m256i packed = _mm256_packus_epi16(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  for (; i < n; ++i) dst[i] = BlendOne(r0[i], l0[i], r1[i], l1[i], wy, wy1);
}
