// 128-bit form of the byte binarisation rows (see binarize_rows.h).

#include "piximg/threshold/binarize_rows.h"

#include <immintrin.h>

#include <cstdint>

#include "piximg/internal/kernel_table.h"

std::int64_t BinarizeBytesSse(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                              std::uint8_t threshold, bool invert) {
  const __m128i t = _mm_set1_epi8(static_cast<char>(threshold));
  const __m128i flip = _mm_set1_epi8(invert ? -1 : 0);
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // max(v, t) == v exactly when v >= t (unsigned).
    const __m128i at_or_above = _mm_cmpeq_epi8(_mm_max_epu8(v, t), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(at_or_above, flip));
  }
  return i;
}

const BinarizeRowKernels& BinarizeRows() {
  static constexpr BinarizeRowKernels kSse{BinarizeBytesSse};
  static constexpr BinarizeRowKernels kAvx2{BinarizeBytesAvx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
