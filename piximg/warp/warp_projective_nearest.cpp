// Projective kernels of the nearest-pixel mode: every destination pixel takes
// a copy of the source pixel whose cell holds its source point (coordinates
// truncated toward zero, so -1 < sx < 0 still selects column 0), or the fill
// pixel (BO_CONSTANT), or the nearest edge pixel (BO_REPEAT).
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "piximg/warp/warp_projective.h"
#include "piximg/warp/warp_projective_map.h"
#include "piximg/warp_support.h"

namespace piximg_warp {

namespace {

enum class Border { kRepeat, kConstant };

template <Border B>
inline void NearestPixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int pixel_bytes,
                         std::int32_t ix, std::int32_t iy) {
  if constexpr (B == Border::kRepeat) {
    ix = std::max(std::min(ix, src.width - 1), 0);
    iy = std::max(std::min(iy, src.height - 1), 0);
    CopyPixel(out, PixelAt(src, ix, iy, pixel_bytes), pixel_bytes);
  } else {
    if (ix < 0 || ix >= src.width || iy < 0 || iy >= src.height) {
      if (fill) CopyPixel(out, fill, pixel_bytes);
      return;
    }
    CopyPixel(out, PixelAt(src, ix, iy, pixel_bytes), pixel_bytes);
  }
}

// No source point: the fill pixel when there is one. Under BO_REPEAT the
// pixel takes what the infinite coordinates clamp to, as in the tail.
template <Border B, bool kTestW>
void NearestRun(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,
                std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int pb = ctx.pixel_bytes;
  MapColumns<kTestW && B == Border::kConstant>(dst_row, fill, ctx, x_begin, x_end, rx, ry, rw,
                                                [&](std::uint8_t* out, const SourcePoint& p) {
                                                  NearestPixel<B>(out, src, fill, pb, TruncToInt32(p.sx),
                                                                  TruncToInt32(p.sy));
                                                });
}

template <Border B>
void NearestBlocks(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,
                   std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int pb = ctx.pixel_bytes;
  const __m128 vrx = _mm_set1_ps(rx), vry = _mm_set1_ps(ry), vrw = _mm_set1_ps(rw);
  std::int32_t x = x_begin;
  alignas(16) std::int32_t ix[4], iy[4];
  for (; x + 4 <= x_end; x += 4) {
    __m128 sx, sy;
    MapBlock(ctx, x, vrx, vry, vrw, sx, sy);
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_cvttps_epi32(sx));
    _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm_cvttps_epi32(sy));
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * ctx.pixel_step;
    for (int k = 0; k < 4; ++k) NearestPixel<B>(out + k * ctx.pixel_step, src, fill, pb, ix[k], iy[k]);
  }
  NearestRun<B, false>(dst_row, src, fill, ctx, x, x_end, rx, ry, rw);
}

// The inner run: every source point lies inside, so no test (the indices
// are clamped all the same).
void NearestInner(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, ProjectiveWarpContext& ctx,
                  std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int pb = ctx.pixel_bytes;
  const __m128 vrx = _mm_set1_ps(rx), vry = _mm_set1_ps(ry), vrw = _mm_set1_ps(rw);
  const __m128i max_x = _mm_set1_epi32(src.width - 1), max_y = _mm_set1_epi32(src.height - 1);
  const __m128i channels = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.channel_lanes));
  const __m128i stride = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.stride_lanes));
  const std::uint8_t* base = src.p_zero_line;
  alignas(16) std::int32_t offset[4];
  __m128i previous = _mm_setzero_si128();
  for (std::int32_t x = x_begin; x < x_end; x += 4) {
    __m128 sx, sy;
    MapBlock(ctx, x, vrx, vry, vrw, sx, sy);
    const __m128i off = ClampedOffsets4(_mm_cvttps_epi32(sx), _mm_cvttps_epi32(sy), max_x, max_y, channels, stride);
    PrefetchAhead(base, off, previous, 0, x != x_begin);
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), off);
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * ctx.pixel_step;
    if (pb == 1) {
      out[0] = base[offset[0]];
      out[1] = base[offset[1]];
      out[2] = base[offset[2]];
      out[3] = base[offset[3]];
    } else {
      for (int k = 0; k < 4; ++k) CopyPixel(out + k * ctx.pixel_step, base + offset[k], pb);
    }
  }
}

}  // namespace

QZ_PROJECTIVE_KERNEL(ProjectiveNearestRepeatTail, NearestRun<Border::kRepeat, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestRepeatSafe, NearestRun<Border::kRepeat, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestRepeatBlock, NearestBlocks<Border::kRepeat>)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestRepeatInner, NearestInner)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestConstantTail, NearestRun<Border::kConstant, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestConstantSafe, NearestRun<Border::kConstant, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestConstantBlock, NearestBlocks<Border::kConstant>)
QZ_PROJECTIVE_KERNEL(ProjectiveNearestConstantInner, NearestInner)

}  // namespace piximg_warp
