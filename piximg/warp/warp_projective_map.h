#pragma once
// The per-pixel mapping shared by the projective kernels, one pixel at a time
// and four at a time. Both give the same bits: single-precision sums, one
// true division for the reciprocal, two products.

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "piximg/warp/warp_projective.h"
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

// The cell of the bilinear modes holding source point (sx, sy): the point
// moves by half a pixel so that pixel centres fall on integers, u = sx - 0.5,
// x0 = CellIndex(u), fx = u - x0 (likewise y0, fy).
struct BilinearCell {
  std::int32_t x0, y0;
  float fx, fy;
};

inline BilinearCell BilinearCellOf(const SourcePoint& p) {
  const float u = p.sx - 0.5f;
  const float v = p.sy - 0.5f;
  BilinearCell c;
  c.x0 = CellIndex(u);
  c.y0 = CellIndex(v);
  c.fx = u - static_cast<float>(c.x0);
  c.fy = v - static_cast<float>(c.y0);
  return c;
}

// The cells of the four columns of the block starting at column x, as
// BilinearCellOf computes them one by one.
inline void BilinearCellsOfBlock(const ProjectiveWarpContext& ctx, std::int32_t x, __m128 rx, __m128 ry, __m128 rw,
                                 __m128i& x0, __m128i& y0, __m128& fx, __m128& fy) {
  __m128 sx, sy;
  MapBlock(ctx, x, rx, ry, rw, sx, sy);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 u = _mm_sub_ps(sx, half);
  const __m128 v = _mm_sub_ps(sy, half);
  x0 = CellIndex4(u);
  y0 = CellIndex4(v);
  fx = _mm_sub_ps(u, _mm_cvtepi32_ps(x0));
  fy = _mm_sub_ps(v, _mm_cvtepi32_ps(y0));
}

// Byte offsets from p_zero_line of the pixels (x, y) of four lanes, each
// coordinate first clamped into [0, max]: an inner kernel whose matrix
// rounding strays from the driver's bounds then reads edge pixels, never
// memory outside the source. The lanes are ctx.channel_lanes and
// ctx.stride_lanes, loaded once per run by the caller.
inline __m128i ClampedOffsets4(__m128i x, __m128i y, __m128i max_x, __m128i max_y, __m128i channel_lanes,
                               __m128i stride_lanes) {
  const __m128i zero = _mm_setzero_si128();
  x = _mm_max_epi32(_mm_min_epi32(x, max_x), zero);
  y = _mm_max_epi32(_mm_min_epi32(y, max_y), zero);
  return _mm_add_epi32(_mm_mullo_epi32(x, channel_lanes), _mm_mullo_epi32(y, stride_lanes));
}

// The one-pixel loop of every kernel: columns [x_begin, x_end) of the row,
// pixel(out, point) writing the destination pixel of each source point. With
// kFillWithoutPoint a column whose denominator is exactly zero has no source
// point and takes the fill pixel (none without one) in place of pixel().
template <bool kFillWithoutPoint, typename Pixel>
inline void MapColumns(std::uint8_t* dst_row, const std::uint8_t* fill, const ProjectiveWarpContext& ctx,
                       std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw, Pixel pixel) {
  std::uint8_t* out = dst_row + static_cast<std::int64_t>(x_begin) * ctx.pixel_step;
  for (std::int32_t x = x_begin; x < x_end; ++x, out += ctx.pixel_step) {
    float w;
    const SourcePoint p = MapColumn(ctx, x, rx, ry, rw, w);
    if (kFillWithoutPoint && w == 0.0f) {
      if (fill) CopyPixel(out, fill, ctx.pixel_bytes);
      continue;
    }
    pixel(out, p);
  }
}

}  // namespace piximg_warp

// Defines kernel `name` of the ProjectiveKernel signature as a call of
// `__VA_ARGS__` (a kernel template instance) with the same arguments.
#define QZ_PROJECTIVE_KERNEL(name, ...)                                                                          \
  void name(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,     \
            std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {                            \
    __VA_ARGS__(dst_row, src, fill, ctx, x_begin, x_end, rx, ry, rw);                                            \
  }
