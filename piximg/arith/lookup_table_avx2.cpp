// 256-bit form of the byte-to-byte table look-up (see lookup_table_rows.h).

#include <immintrin.h>

#include <cstdint>

#include "piximg/arith/lookup_table_rows.h"
#include "piximg/internal/stream_steps_avx2.h"

std::int64_t LookUpBytesAvx2(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* table,
                             std::int64_t n, bool stream) {
  // Row k of the table in both 128-bit lanes: the shuffle works per lane.
  __m256i rows[16];
  for (int k = 0; k < 16; ++k)
    rows[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  // Lane by lane, t = index - 16k selects row k exactly when t (as an
  // unsigned byte) is below 16; adding 0x70 with saturation keeps those lanes
  // below 0x80 and pushes every other lane to 0x80 or more, which the shuffle
  // turns into 0. Each lane thus takes one entry, from its own row.
  const __m256i sixteen = _mm256_set1_epi8(16), bias = _mm256_set1_epi8(0x70);
  const auto step = [&](std::int64_t at) {
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    __m256i result = _mm256_shuffle_epi8(rows[0], _mm256_adds_epu8(t, bias));
#pragma GCC unroll 15
    for (int k = 1; k < 16; ++k) {
      t = _mm256_sub_epi8(t, sixteen);
      result = _mm256_or_si256(result, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(t, bias)));
    }
    return result;
  };
  return StoreSteps32(out, n, stream, step);
}
