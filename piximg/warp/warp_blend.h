#pragma once
// The single-precision bilinear blend of the precise warps, one channel at a
// time and four lanes at a time. Per sample, in this order:
//   ((((P00 (1-fx)) (1-fy) + (P10 fx) (1-fy)) + (P01 (1-fx)) fy) + (P11 fx) fy)
// The lanes are the same operations, so both give the same bits.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/warp_support.h"

namespace piximg_warp {

inline float BlendChannel(float s00, float s10, float s01, float s11, float fx, float fy, float ax, float ay) {
  return (((s00 * ax) * ay + (s10 * fx) * ay) + (s01 * ax) * fy) + (s11 * fx) * fy;
}

// A blended value + 0.5 as a byte: truncated, or 255 unless below 255 (a NaN
// gives 255).
inline std::uint8_t ByteOfBlend(float blended) {
  const float value = blended + 0.5f;
  return value < 255.0f ? static_cast<std::uint8_t>(TruncToInt32(value)) : std::uint8_t{255};
}

inline void BlendInterior(std::uint8_t* out, const std::uint8_t* p00, const std::uint8_t* p10,
                          const std::uint8_t* p01, const std::uint8_t* p11, int channels, float fx, float fy) {
  const float ax = 1.0f - fx;
  const float ay = 1.0f - fy;
  for (int c = 0; c < channels; ++c) out[c] = ByteOfBlend(BlendChannel(p00[c], p10[c], p01[c], p11[c], fx, fy, ax, ay));
}

inline __m128 Blend4(__m128 s00, __m128 s10, __m128 s01, __m128 s11, __m128 fx, __m128 fy, __m128 ax, __m128 ay) {
  const __m128 top = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s00, ax), ay), _mm_mul_ps(_mm_mul_ps(s10, fx), ay));
  const __m128 left = _mm_add_ps(top, _mm_mul_ps(_mm_mul_ps(s01, ax), fy));
  return _mm_add_ps(left, _mm_mul_ps(_mm_mul_ps(s11, fx), fy));
}

// ByteOfBlend of four lanes, packed into the low four bytes.
inline std::int32_t BytesOfBlend4(__m128 blended) {
  const __m128 value = _mm_add_ps(blended, _mm_set1_ps(0.5f));
  const __m128 below = _mm_cmplt_ps(value, _mm_set1_ps(255.0f));
  const __m128i truncated = _mm_cvttps_epi32(value);
  const __m128i result = _mm_blendv_epi8(_mm_set1_epi32(255), truncated, _mm_castps_si128(below));
  return _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(result, result), result));
}

inline std::int32_t Load32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline __m128 LoadBytes4(const std::uint8_t* p) {
  return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(Load32(p))));
}

// The three channels of the pixel at p and of its right neighbour, without
// reading beyond the right neighbour's last byte.
inline void LoadPair3(const std::uint8_t* p, __m128& left, __m128& right) {
  left = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(Load32(p))));
  right = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(_mm_cvtsi32_si128(Load32(p + 2)), 1)));
}

// The interior blend of one pixel of n >= 3 channels whose top-left
// neighbour is at p (right neighbour n bytes on, lower row `stride` on).
inline void BlendInteriorLanes(std::uint8_t* out, const std::uint8_t* p, int n, std::int32_t stride, float fx,
                               float fy) {
  const __m128 f = _mm_set1_ps(fx), g = _mm_set1_ps(fy);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 a = _mm_sub_ps(one, f), b = _mm_sub_ps(one, g);
  if (n == 3) {
    __m128 s00, s10, s01, s11;
    LoadPair3(p, s00, s10);
    LoadPair3(p + stride, s01, s11);
    const std::int32_t bytes = BytesOfBlend4(Blend4(s00, s10, s01, s11, f, g, a, b));
    std::memcpy(out, &bytes, 2);
    out[2] = static_cast<std::uint8_t>(bytes >> 16);
    return;
  }
  // Chunks of four channels; the last one may overlap the one before and then
  // recomputes the same bytes.
  for (int c = 0;; c += 4) {
    if (c > n - 4) c = n - 4;
    const std::uint8_t* q = p + c;
    const std::int32_t bytes = BytesOfBlend4(
        Blend4(LoadBytes4(q), LoadBytes4(q + n), LoadBytes4(q + stride), LoadBytes4(q + stride + n), f, g, a, b));
    std::memcpy(out + c, &bytes, 4);
    if (c == n - 4) break;
  }
}

}  // namespace piximg_warp
