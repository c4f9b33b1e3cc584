// 256-bit form of the byte-to-byte linear transform rows (see
// lin_transform_rows.h); the same steps as the 128-bit form, on eight lanes.

#include <immintrin.h>

#include <cstdint>

#include "piximg/arith/lin_transform_rows.h"
#include "piximg/internal/stream_steps_avx2.h"

std::int64_t LinTransformRowU8ToU8Avx2(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                                       float a, float b, bool stream) {
  const __m256 va = _mm256_set1_ps(a), vb = _mm256_set1_ps(b);
  const __m256 half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(255.0f);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  // Puts byte 4j + d of each 128-bit lane at 4d + j.
  const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4,
                                         8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Byte j of every 32-bit lane becomes a 32-bit result; min limits from
  // above and lets a NaN through, whose truncation the unsigned packs
  // saturate to 0 like every negative value.
  const auto transform = [&](__m256i bytes, int j) {
    const __m256i x = _mm256_and_si256(_mm256_srli_epi32(bytes, 8 * j), byte);
    const __m256 s = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(x), va), vb);
    return _mm256_cvttps_epi32(_mm256_min_ps(top, _mm256_add_ps(s, half)));
  };
  const auto step = [&](std::int64_t at) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    const __m256i low = _mm256_packus_epi32(transform(bytes, 0), transform(bytes, 1));
    const __m256i high = _mm256_packus_epi32(transform(bytes, 2), transform(bytes, 3));
    return _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), order);
  };
  return StoreSteps32(out, n, stream, step);
}
