// 256-bit row routines of the scaled conversions: the same arithmetic and the
// same shortcuts as the 128-bit set (see convert_rows.cpp), 32 samples per step.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/convert/convert_rows.h"

namespace {

inline __m256i RoundSaturate(__m256 g) {
  return _mm256_cvttps_epi32(
      _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_add_ps(g, _mm256_set1_ps(0.5f))));
}

inline __m128i RoundSaturate(__m256d g) {
  return _mm256_cvttpd_epi32(
      _mm256_min_pd(_mm256_set1_pd(255.0), _mm256_add_pd(g, _mm256_set1_pd(0.5))));
}

// 32 results held as int32 in four vectors, to 32 bytes in order: the packs
// work within 128-bit lanes, the final permutation restores the order.
inline __m256i PackBytes(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

template <bool kOffset>
std::int64_t R32ToU8(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, float scale,
                     float offset) {
  const __m256 vs = _mm256_set1_ps(scale), vo = _mm256_set1_ps(offset);
  const auto step = [&](const std::uint8_t* p) {
    __m256 g = _mm256_mul_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(p)), vs);
    if constexpr (kOffset) g = _mm256_add_ps(g, vo);
    return RoundSaturate(g);
  };
  std::int64_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const std::uint8_t* s = src + 4 * x;
    const __m256i a = step(s), b = step(s + 32), c = step(s + 64), d = step(s + 96);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), PackBytes(a, b, c, d));
  }
  return x;
}

template <bool kOffset>
std::int64_t R64ToU8(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, double scale,
                     double offset) {
  const __m256d vs = _mm256_set1_pd(scale), vo = _mm256_set1_pd(offset);
  const auto half = [&](const std::uint8_t* p) {
    __m256d g = _mm256_mul_pd(_mm256_loadu_pd(reinterpret_cast<const double*>(p)), vs);
    if constexpr (kOffset) g = _mm256_add_pd(g, vo);
    return RoundSaturate(g);
  };
  const auto step = [&](const std::uint8_t* p) { return _mm256_set_m128i(half(p + 32), half(p)); };
  std::int64_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const std::uint8_t* s = src + 8 * x;
    const __m256i a = step(s), b = step(s + 64), c = step(s + 128), d = step(s + 192);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), PackBytes(a, b, c, d));
  }
  return x;
}

}  // namespace

std::int64_t ConvertRowU8ToR32Avx2(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                   float scale, float offset, bool stream) {
  const __m256 vs = _mm256_set1_ps(scale), vo = _mm256_set1_ps(offset);
  std::int64_t x = 0;
  stream = stream && (reinterpret_cast<std::uintptr_t>(dst) & 3) == 0;
  if (stream) {
    for (; x < n && (reinterpret_cast<std::uintptr_t>(dst + 4 * x) & 31) != 0; ++x) {
      const float v = static_cast<float>(src[x]) * scale + offset;
      std::memcpy(dst + 4 * x, &v, 4);
    }
  }
  const auto put = [&](std::uint8_t* p, __m128i eight_bytes) {
    const __m256 f = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight_bytes));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(f, vs), vo);
    if (stream)
      _mm256_stream_ps(reinterpret_cast<float*>(p), v);
    else
      _mm256_storeu_ps(reinterpret_cast<float*>(p), v);
  };
  for (; x + 32 <= n; x += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 16));
    std::uint8_t* d = dst + 4 * x;
    put(d, lo);
    put(d + 32, _mm_srli_si128(lo, 8));
    put(d + 64, hi);
    put(d + 96, _mm_srli_si128(hi, 8));
  }
  if (stream) _mm_sfence();
  return x;
}

std::int64_t ConvertRowR32ToU8Avx2(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                   float scale, float offset) {
  return offset == 0.0f ? R32ToU8<false>(dst, src, n, scale, offset)
                        : R32ToU8<true>(dst, src, n, scale, offset);
}

std::int64_t ConvertRowR64ToU8Avx2(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                   double scale, double offset) {
  return offset == 0.0 ? R64ToU8<false>(dst, src, n, scale, offset)
                       : R64ToU8<true>(dst, src, n, scale, offset);
}
