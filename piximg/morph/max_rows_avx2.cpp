// 256-bit form of the dilation's row maxima (see max_rows.h).

#include <immintrin.h>

#include <cstdint>

#include "piximg/morph/max_rows.h"

std::int64_t MaxBytesAvx2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_max_epu8(va, vb));
  }
  return i;
}
