// Projective kernels of the float bilinear mode. The source point (sx, sy)
// moves by half a pixel so that pixel centres fall on integers: u = sx - 0.5,
// x0 = its cell index, fx = u - x0 (likewise y0, fy). Per channel, in single
// precision and in this order,
//   ((((P00 (1-fx)) (1-fy) + (P10 fx) (1-fy)) + (P01 (1-fx)) fy) + (P11 fx) fy) + 0.5
// truncated, or 255 unless the value is below 255 (a NaN gives 255).
//
// BO_CONSTANT and BO_VOID: a point whose neighbourhood lies partly outside
// the source blends the fill pixel's samples in place of the missing
// neighbours (BO_CONSTANT) or drops them and renormalises over the others
// (BO_VOID); a point with no neighbour inside takes the fill pixel or leaves
// the destination pixel. BO_REPEAT clamps each neighbour into the source.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "piximg/warp/warp_blend.h"
#include "piximg/warp/warp_projective.h"
#include "piximg/warp/warp_projective_map.h"
#include "piximg/warp_support.h"

namespace piximg_warp {

namespace {

enum class Border { kRepeat, kBordered };

// One pixel under BO_CONSTANT (fill given) or BO_VOID (fill null).
inline void BilinearBorderedPixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int channels,
                                  const BilinearCell& cell) {
  const std::int32_t w = src.width, h = src.height;
  const std::int32_t x0 = cell.x0, y0 = cell.y0;
  if (x0 >= 0 && x0 < w - 1 && y0 >= 0 && y0 < h - 1) {
    const std::uint8_t* p00 = PixelAt(src, x0, y0, channels);
    const std::uint8_t* p01 = p00 + src.stride;
    BlendInterior(out, p00, p00 + channels, p01, p01 + channels, channels, cell.fx, cell.fy);
    return;
  }
  if (!(x0 >= -1 && x0 < w && y0 >= -1 && y0 < h)) {
    if (fill) CopyPixel(out, fill, channels);
    return;
  }
  const std::int32_t x1 = x0 + 1, y1 = y0 + 1;
  const bool in00 = x0 >= 0 && y0 >= 0;
  const bool in10 = x1 <= w - 1 && y0 >= 0;
  const bool in01 = x0 >= 0 && y1 <= h - 1;
  const bool in11 = x1 <= w - 1 && y1 <= h - 1;
  const std::uint8_t* p00 = in00 ? PixelAt(src, x0, y0, channels) : fill;
  const std::uint8_t* p10 = in10 ? PixelAt(src, x1, y0, channels) : fill;
  const std::uint8_t* p01 = in01 ? PixelAt(src, x0, y1, channels) : fill;
  const std::uint8_t* p11 = in11 ? PixelAt(src, x1, y1, channels) : fill;
  const float fx = cell.fx, fy = cell.fy, ax = 1.0f - fx, ay = 1.0f - fy;
  const float w00 = p00 ? ax * ay : 0.0f;
  const float w10 = p10 ? fx * ay : 0.0f;
  const float w01 = p01 ? ax * fy : 0.0f;
  const float w11 = p11 ? fx * fy : 0.0f;
  float norm = ((w00 + w10) + w01) + w11;
  if (std::fabs(norm) < 1e-16f) norm = 1.0f;
  for (int c = 0; c < channels; ++c) {
    const float t00 = p00 ? (p00[c] * ax) * ay : 0.0f;
    const float t10 = p10 ? (p10[c] * fx) * ay : 0.0f;
    const float t01 = p01 ? (p01[c] * ax) * fy : 0.0f;
    const float t11 = p11 ? (p11[c] * fx) * fy : 0.0f;
    float value = (((t00 + t10) + t01) + t11) / norm;
    value = value < 0.0f ? value - 0.5f : value + 0.5f;
    out[c] = value < 255.0f ? (value > 0.0f ? static_cast<std::uint8_t>(TruncToInt32(value)) : std::uint8_t{0})
                            : std::uint8_t{255};
  }
}

inline void BilinearRepeatPixel(std::uint8_t* out, const PixImg& src, int channels, const BilinearCell& cell) {
  const auto clamp_x = [&](std::int32_t v) { return std::max(std::min(v, src.width - 1), 0); };
  const auto clamp_y = [&](std::int32_t v) { return std::max(std::min(v, src.height - 1), 0); };
  const std::int32_t x0 = clamp_x(cell.x0), x1 = clamp_x(cell.x0 + 1);
  const std::int32_t y0 = clamp_y(cell.y0), y1 = clamp_y(cell.y0 + 1);
  BlendInterior(out, PixelAt(src, x0, y0, channels), PixelAt(src, x1, y0, channels), PixelAt(src, x0, y1, channels),
                PixelAt(src, x1, y1, channels), channels, cell.fx, cell.fy);
}

template <Border B>
inline void BilinearPixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int channels,
                          const BilinearCell& cell) {
  if constexpr (B == Border::kRepeat) {
    BilinearRepeatPixel(out, src, channels, cell);
  } else {
    BilinearBorderedPixel(out, src, fill, channels, cell);
  }
}

// No source point: the fill pixel under BO_CONSTANT, nothing under BO_VOID;
// BO_REPEAT writes what the tail kernel writes.
template <Border B, bool kTestW>
void BilinearRun(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,
                 std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int channels = ctx.pixel_bytes;
  MapColumns<kTestW && B != Border::kRepeat>(dst_row, fill, ctx, x_begin, x_end, rx, ry, rw,
                                              [&](std::uint8_t* out, const SourcePoint& p) {
                                                BilinearPixel<B>(out, src, fill, channels, BilinearCellOf(p));
                                              });
}

template <Border B>
void BilinearBlocks(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,
                    std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int channels = ctx.pixel_bytes;
  const __m128 vrx = _mm_set1_ps(rx), vry = _mm_set1_ps(ry), vrw = _mm_set1_ps(rw);
  alignas(16) std::int32_t x0[4], y0[4];
  alignas(16) float fx[4], fy[4];
  std::int32_t x = x_begin;
  for (; x + 4 <= x_end; x += 4) {
    __m128i vx0, vy0;
    __m128 vfx, vfy;
    BilinearCellsOfBlock(ctx, x, vrx, vry, vrw, vx0, vy0, vfx, vfy);
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), vx0);
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), vy0);
    _mm_store_ps(fx, vfx);
    _mm_store_ps(fy, vfy);
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * ctx.pixel_step;
    for (int k = 0; k < 4; ++k) {
      BilinearPixel<B>(out + k * ctx.pixel_step, src, fill, channels, BilinearCell{x0[k], y0[k], fx[k], fy[k]});
    }
  }
  BilinearRun<B, false>(dst_row, src, fill, ctx, x, x_end, rx, ry, rw);
}

// The inner run of BO_CONSTANT and BO_VOID: all four neighbours of every
// point lie inside the source (the cells are clamped all the same).
void BilinearInner(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, ProjectiveWarpContext& ctx,
                   std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int channels = ctx.pixel_bytes;
  const std::int32_t stride = src.stride;
  const __m128 vrx = _mm_set1_ps(rx), vry = _mm_set1_ps(ry), vrw = _mm_set1_ps(rw);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i max_x = _mm_set1_epi32(src.width - 2), max_y = _mm_set1_epi32(src.height - 2);
  const __m128i channel_lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.channel_lanes));
  const __m128i stride_lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.stride_lanes));
  const std::uint8_t* base = src.p_zero_line;
  alignas(16) std::int32_t offset[4];
  alignas(16) float fx[4], fy[4];
  __m128i previous = _mm_setzero_si128();
  for (std::int32_t x = x_begin; x < x_end; x += 4) {
    __m128i x0, y0;
    __m128 vfx, vfy;
    BilinearCellsOfBlock(ctx, x, vrx, vry, vrw, x0, y0, vfx, vfy);
    const __m128i off = ClampedOffsets4(x0, y0, max_x, max_y, channel_lanes, stride_lanes);
    PrefetchAhead(base, off, previous, stride, x != x_begin);
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * ctx.pixel_step;
    if (channels == 1) {
      _mm_store_si128(reinterpret_cast<__m128i*>(offset), off);
      // Lanes assembled in registers: a wide load of narrow stores would
      // stall on store forwarding.
      const std::uint8_t* p0 = base + offset[0];
      const std::uint8_t* p1 = base + offset[1];
      const std::uint8_t* p2 = base + offset[2];
      const std::uint8_t* p3 = base + offset[3];
      const __m128 ax = _mm_sub_ps(one, vfx), ay = _mm_sub_ps(one, vfy);
      const __m128 blended = Blend4(_mm_cvtepi32_ps(_mm_setr_epi32(p0[0], p1[0], p2[0], p3[0])),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(p0[1], p1[1], p2[1], p3[1])),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(p0[stride], p1[stride], p2[stride], p3[stride])),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(p0[stride + 1], p1[stride + 1], p2[stride + 1],
                                                                   p3[stride + 1])),
                                    vfx, vfy, ax, ay);
      const std::int32_t bytes = BytesOfBlend4(blended);
      std::memcpy(out, &bytes, 4);
      continue;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), off);
    _mm_store_ps(fx, vfx);
    _mm_store_ps(fy, vfy);
    for (int k = 0; k < 4; ++k, out += ctx.pixel_step) {
      const std::uint8_t* p = base + offset[k];
      if (channels >= 3) {
        BlendInteriorLanes(out, p, channels, stride, fx[k], fy[k]);
      } else {
        BlendInterior(out, p, p + channels, p + stride, p + stride + channels, channels, fx[k], fy[k]);
      }
    }
  }
}

}  // namespace

QZ_PROJECTIVE_KERNEL(ProjectiveBilinearRepeatTail, BilinearRun<Border::kRepeat, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearRepeatSafe, BilinearRun<Border::kRepeat, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearRepeatBlock, BilinearBlocks<Border::kRepeat>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearRepeatInner, BilinearBlocks<Border::kRepeat>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearConstantTail, BilinearRun<Border::kBordered, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearConstantSafe, BilinearRun<Border::kBordered, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearConstantBlock, BilinearBlocks<Border::kBordered>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearConstantInner, BilinearInner)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearVoidTail, BilinearRun<Border::kBordered, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearVoidSafe, BilinearRun<Border::kBordered, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearVoidBlock, BilinearBlocks<Border::kBordered>)
QZ_PROJECTIVE_KERNEL(ProjectiveBilinearVoidInner, BilinearInner)

}  // namespace piximg_warp
