// 128-bit row routines of the scaled byte / floating-point conversions.
//
// Towards bytes the definition is: g = x * scale + offset; h = g - 0.5 for
// g < 0, else g + 0.5 (in the precision of the computation); 255 when
// h > 255, trunc(h) when h > 0, else 0. The vector form gets the same bytes
// with fewer steps:
// - it always adds 0.5: for g < 0 both g - 0.5 and g + 0.5 are below 0.5 and
//   give 0;
// - min(255, h), with h as the second operand, caps at 255 and passes a NaN
//   through; truncation then gives 0 for h in (-1, 1), a negative number for
//   lower h, and 0x80000000 for NaN, -inf and anything beyond the int range;
//   the signed and unsigned saturating packs send all of those to 0;
// - an offset of +0 or -0 is not added: it would change nothing but the sign
//   of a zero product, and either zero gives the byte 0.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/convert/convert_rows.h"

#include "piximg/internal/kernel_table.h"

namespace {

inline __m128i RoundSaturate(__m128 g) {
  return _mm_cvttps_epi32(_mm_min_ps(_mm_set1_ps(255.0f), _mm_add_ps(g, _mm_set1_ps(0.5f))));
}

// Two results in the low half.
inline __m128i RoundSaturate(__m128d g) {
  return _mm_cvttpd_epi32(_mm_min_pd(_mm_set1_pd(255.0), _mm_add_pd(g, _mm_set1_pd(0.5))));
}

inline __m128i PackBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

template <bool kOffset>
std::int64_t R32ToU8(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, float scale,
                     float offset) {
  const __m128 vs = _mm_set1_ps(scale), vo = _mm_set1_ps(offset);
  const auto step = [&](const std::uint8_t* p) {
    __m128 g = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), vs);
    if constexpr (kOffset) g = _mm_add_ps(g, vo);
    return RoundSaturate(g);
  };
  std::int64_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const std::uint8_t* s = src + 4 * x;
    const __m128i a = step(s), b = step(s + 16), c = step(s + 32), d = step(s + 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), PackBytes(a, b, c, d));
  }
  return x;
}

template <bool kOffset>
std::int64_t R64ToU8(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, double scale,
                     double offset) {
  const __m128d vs = _mm_set1_pd(scale), vo = _mm_set1_pd(offset);
  const auto pair = [&](const std::uint8_t* p) {
    __m128d g = _mm_mul_pd(_mm_loadu_pd(reinterpret_cast<const double*>(p)), vs);
    if constexpr (kOffset) g = _mm_add_pd(g, vo);
    return RoundSaturate(g);
  };
  const auto step = [&](const std::uint8_t* p) { return _mm_unpacklo_epi64(pair(p), pair(p + 16)); };
  std::int64_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const std::uint8_t* s = src + 8 * x;
    const __m128i a = step(s), b = step(s + 32), c = step(s + 64), d = step(s + 96);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), PackBytes(a, b, c, d));
  }
  return x;
}

}  // namespace

std::int64_t ConvertRowU8ToR32Sse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                  float scale, float offset, bool stream) {
  const __m128 vs = _mm_set1_ps(scale), vo = _mm_set1_ps(offset);
  std::int64_t x = 0;
  stream = stream && (reinterpret_cast<std::uintptr_t>(dst) & 3) == 0;
  if (stream) {
    for (; x < n && (reinterpret_cast<std::uintptr_t>(dst + 4 * x) & 15) != 0; ++x) {
      const float v = static_cast<float>(src[x]) * scale + offset;
      std::memcpy(dst + 4 * x, &v, 4);
    }
  }
  const auto put = [&](std::uint8_t* p, __m128i four) {
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(four), vs), vo);
    if (stream)
      _mm_stream_ps(reinterpret_cast<float*>(p), v);
    else
      _mm_storeu_ps(reinterpret_cast<float*>(p), v);
  };
  for (; x + 16 <= n; x += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    std::uint8_t* d = dst + 4 * x;
    put(d, _mm_cvtepu8_epi32(b));
    put(d + 16, _mm_cvtepu8_epi32(_mm_srli_si128(b, 4)));
    put(d + 32, _mm_cvtepu8_epi32(_mm_srli_si128(b, 8)));
    put(d + 48, _mm_cvtepu8_epi32(_mm_srli_si128(b, 12)));
  }
  if (stream) _mm_sfence();
  return x;
}

std::int64_t ConvertRowR32ToU8Sse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                  float scale, float offset) {
  return offset == 0.0f ? R32ToU8<false>(dst, src, n, scale, offset)
                        : R32ToU8<true>(dst, src, n, scale, offset);
}

std::int64_t ConvertRowR64ToU8Sse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                  double scale, double offset) {
  return offset == 0.0 ? R64ToU8<false>(dst, src, n, scale, offset)
                       : R64ToU8<true>(dst, src, n, scale, offset);
}

namespace {

constexpr ConvertRowKernels kConvertRowsSse{16, ConvertRowU8ToR32Sse, ConvertRowR32ToU8Sse, ConvertRowR64ToU8Sse};
constexpr ConvertRowKernels kConvertRowsAvx2{32, ConvertRowU8ToR32Avx2, ConvertRowR32ToU8Avx2,
                                             ConvertRowR64ToU8Avx2};

}  // namespace

const ConvertRowKernels& ConvertRows() { return piximg_internal::ForThisCpu(kConvertRowsSse, kConvertRowsAvx2); }

const ConvertRowKernels& ConvertRows(std::int64_t n) { return n >= 32 ? ConvertRows() : kConvertRowsSse; }
