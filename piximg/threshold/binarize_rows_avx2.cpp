// 256-bit form of the byte binarisation rows (see binarize_rows.h).

#include <immintrin.h>

#include <cstdint>

#include "piximg/threshold/binarize_rows.h"

std::int64_t BinarizeBytesAvx2(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                               std::uint8_t threshold, bool invert) {
  const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
  const __m256i flip = _mm256_set1_epi8(invert ? -1 : 0);
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // max(v, t) == v exactly when v >= t (unsigned).
    const __m256i at_or_above = _mm256_cmpeq_epi8(_mm256_max_epu8(v, t), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(at_or_above, flip));
  }
  return i;
}
