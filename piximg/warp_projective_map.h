#pragma once
// The per-pixel mapping shared by the projective kernels, one pixel at a time
// and four at a time. Both give the same bits: single-precision sums, one
// true division for the reciprocal, two products.

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "piximg/warp_projective.h"
#include "piximg/warp_support.h"

namespace piximg_warp {

struct SourcePoint {
  float sx, sy;
};

// The source point of column x; w receives the denominator.
inline SourcePoint MapColumn(const ProjectiveWarpContext& ctx, std::int32_t x, float rx, float ry, float rw, float& w) {
  const float* c = ctx.columns + 3 * static_cast<std::int64_t>(x);
  const float cx = c[0] + rx;
  const float cy = c[1] + ry;
  w = c[2] + rw;
  const float r = 1.0f / w;
  return {cx * r, cy * r};
}

// The source points of the four columns of the block starting at column x (a
// multiple of four).
inline void MapBlock(const ProjectiveWarpContext& ctx, std::int32_t x, __m128 rx, __m128 ry, __m128 rw, __m128& sx,
                     __m128& sy) {
  const float* b = ctx.block_columns + 3 * static_cast<std::int64_t>(x);
  const __m128 w = _mm_add_ps(_mm_load_ps(b + 8), rw);
  const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), w);
  sx = _mm_mul_ps(_mm_add_ps(_mm_load_ps(b), rx), r);
  sy = _mm_mul_ps(_mm_add_ps(_mm_load_ps(b + 4), ry), r);
}

// Cell index of the bilinear modes: the coordinate truncated toward zero, one
// lower when its sign bit is set (so -1.0 and -0.0 land a cell lower than the
// floor). A coordinate beyond the int32 range, infinite or NaN gives -2^31.
inline std::int32_t CellIndex(float u) {
  const std::int32_t i = TruncToInt32(u);
  return (std::signbit(u) && i != INT32_MIN) ? i - 1 : i;
}

inline __m128i CellIndex4(__m128 u) {
  const __m128i i = _mm_cvttps_epi32(u);
  const __m128i sign = _mm_srai_epi32(_mm_castps_si128(u), 31);
  const __m128i valid = _mm_andnot_si128(_mm_cmpeq_epi32(i, _mm_set1_epi32(INT32_MIN)), sign);
  return _mm_add_epi32(i, valid);  // valid is -1 where one is taken off
}

}  // namespace piximg_warp
