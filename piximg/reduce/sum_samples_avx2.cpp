// 256-bit form of the byte sums (see sum_rows.h): 128 bytes per step, then
// 32.

#include <immintrin.h>

#include <cstdint>

#include "piximg/reduce/sum_rows.h"

std::int64_t SumBytesAvx2(const std::uint8_t* in, std::int64_t n, std::uint64_t& sum) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
  std::int64_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i* p = reinterpret_cast<const __m256i*>(in + i);
    acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(_mm256_loadu_si256(p), zero));
    acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(_mm256_loadu_si256(p + 1), zero));
    acc2 = _mm256_add_epi64(acc2, _mm256_sad_epu8(_mm256_loadu_si256(p + 2), zero));
    acc3 = _mm256_add_epi64(acc3, _mm256_sad_epu8(_mm256_loadu_si256(p + 3), zero));
  }
  // Rows of a band are rarely a multiple of 128 bytes: the rest goes 32
  // bytes at a time.
  for (; i + 32 <= n; i += 32)
    acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), zero));
  const __m256i acc = _mm256_add_epi64(_mm256_add_epi64(acc0, acc1), _mm256_add_epi64(acc2, acc3));
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  sum += static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
  return i;
}
