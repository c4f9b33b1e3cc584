// Projective kernels of the fixed-point bilinear mode: the cell and fraction
// as in the float mode, the fractions cut to 1/32 pixel (bits 18 to 22 of the
// single-precision sum 1 + f), and per channel
//   (w00 P00 + w10 P10 + w01 P01 + w11 P11 + 16384) >> 15
// with the four 15-bit weights of the bilinear weight table.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "piximg/warp/warp_projective.h"
#include "piximg/warp/warp_projective_map.h"
#include "piximg/warp_support.h"

namespace piximg_warp {

namespace {

enum class Border { kRepeat, kConstant };

inline int Fraction32(float f) { return static_cast<int>((std::bit_cast<std::uint32_t>(1.0f + f) >> 18) & 31u); }

inline __m128i Fraction32x4(__m128 f) {
  return _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(_mm_add_ps(_mm_set1_ps(1.0f), f)), 18), _mm_set1_epi32(31));
}

struct MediumCell {
  std::int32_t x0, y0;
  int cx, cy;
};

inline MediumCell MediumCellOf(const SourcePoint& p) {
  const BilinearCell c = BilinearCellOf(p);
  return {c.x0, c.y0, Fraction32(c.fx), Fraction32(c.fy)};
}

inline std::uint8_t BlendSample(const std::uint16_t* w, int p00, int p10, int p01, int p11) {
  return static_cast<std::uint8_t>((w[0] * p00 + w[1] * p10 + w[2] * p01 + w[3] * p11 + 16384) >> 15);
}

inline void BlendFour(std::uint8_t* out, const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01,
                      const std::uint8_t* p11, int channels, const std::uint16_t* w) {
  for (int c = 0; c < channels; ++c) out[c] = BlendSample(w, p00[c], p10[c], p01[c], p11[c]);
}

template <Border B>
inline void MediumPixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int channels,
                        const MediumCell& cell) {
  if constexpr (B == Border::kRepeat) {
    BlendPixelMediumRepeat(out, src, channels, src.width, src.height, cell.cx, cell.cy, cell.x0, cell.y0, cell.x0 + 1,
                           cell.y0 + 1);
  } else {
    BlendPixelMediumConstant(out, src, fill, channels, src.width, src.height, cell.cx, cell.cy, cell.x0, cell.y0,
                             cell.x0 + 1, cell.y0 + 1);
  }
}

// No source point: the fill pixel under BO_CONSTANT; BO_REPEAT writes what
// the tail kernel writes.
template <Border B, bool kTestW>
void MediumRun(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,
               std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int channels = ctx.pixel_bytes;
  MapColumns<kTestW && B == Border::kConstant>(dst_row, fill, ctx, x_begin, x_end, rx, ry, rw,
                                                [&](std::uint8_t* out, const SourcePoint& p) {
                                                  MediumPixel<B>(out, src, fill, channels, MediumCellOf(p));
                                                });
}

// The cells of a block of four columns with their weight indices cx + 32 cy.
inline void MediumCellsOfBlock(const ProjectiveWarpContext& ctx, std::int32_t x, __m128 rx, __m128 ry, __m128 rw,
                               __m128i& x0, __m128i& y0, __m128i& index) {
  __m128 fx, fy;
  BilinearCellsOfBlock(ctx, x, rx, ry, rw, x0, y0, fx, fy);
  index = _mm_add_epi32(Fraction32x4(fx), _mm_slli_epi32(Fraction32x4(fy), 5));
}

template <Border B>
void MediumBlocks(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, ProjectiveWarpContext& ctx,
                  std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int channels = ctx.pixel_bytes;
  const __m128 vrx = _mm_set1_ps(rx), vry = _mm_set1_ps(ry), vrw = _mm_set1_ps(rw);
  alignas(16) std::int32_t x0[4], y0[4], index[4];
  std::int32_t x = x_begin;
  for (; x + 4 <= x_end; x += 4) {
    __m128i vx0, vy0, vindex;
    MediumCellsOfBlock(ctx, x, vrx, vry, vrw, vx0, vy0, vindex);
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), vx0);
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), vy0);
    _mm_store_si128(reinterpret_cast<__m128i*>(index), vindex);
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * ctx.pixel_step;
    for (int k = 0; k < 4; ++k) {
      MediumPixel<B>(out + k * ctx.pixel_step, src, fill, channels,
                     MediumCell{x0[k], y0[k], index[k] & 31, index[k] >> 5});
    }
  }
  MediumRun<B, false>(dst_row, src, fill, ctx, x, x_end, rx, ry, rw);
}

// The inner run: offsets (of clamped cells) and weight indices of the whole
// run into the scratch arrays, then the gathered blend.
void MediumInner(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, ProjectiveWarpContext& ctx,
                 std::int32_t x_begin, std::int32_t x_end, float rx, float ry, float rw) {
  const int channels = ctx.pixel_bytes;
  const std::int32_t count = x_end - x_begin;
  const __m128 vrx = _mm_set1_ps(rx), vry = _mm_set1_ps(ry), vrw = _mm_set1_ps(rw);
  const __m128i max_x = _mm_set1_epi32(src.width - 2), max_y = _mm_set1_epi32(src.height - 2);
  const __m128i channel_lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.channel_lanes));
  const __m128i stride_lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.stride_lanes));
  __m128i previous = _mm_setzero_si128();
  for (std::int32_t i = 0; i < count; i += 4) {
    __m128i x0, y0, index;
    MediumCellsOfBlock(ctx, x_begin + i, vrx, vry, vrw, x0, y0, index);
    const __m128i off = ClampedOffsets4(x0, y0, max_x, max_y, channel_lanes, stride_lanes);
    PrefetchAhead(src.p_zero_line, off, previous, src.stride, i != 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ctx.offsets + i), off);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ctx.indices + i), _mm_packus_epi32(index, index));
  }
  std::uint8_t* out = dst_row + static_cast<std::int64_t>(x_begin) * ctx.pixel_step;
  const std::int32_t done =
      BlendRowMediumGathered(out, src.p_zero_line, ctx.offsets, ctx.indices, channels, src.stride, count);
  const std::int32_t stride = src.stride;
  for (std::int32_t i = done; i < count; ++i) {
    const std::uint8_t* p00 = src.p_zero_line + static_cast<std::int32_t>(ctx.offsets[i]);
    const std::uint8_t* p01 = p00 + stride;
    BlendFour(out + static_cast<std::int64_t>(i) * ctx.pixel_step, p00, p00 + channels, p01, p01 + channels,
              channels, WeightsOf(ctx.indices[i]));
  }
}

inline std::int32_t Load32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Sum of (a_i w_i + b_i v_i) per 32-bit lane: the bytes of a and b
// interleaved, against the interleaved weight pairs.
inline __m128i MultiplyAddPairs(__m128i a, __m128i b, __m128i weights) {
  return _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_unpacklo_epi8(a, b)), weights);
}

inline __m128i Round15(__m128i top, __m128i bottom) {
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(top, bottom), _mm_set1_epi32(16384)), 15);
}

}  // namespace

void BlendPixelMediumRepeat(std::uint8_t* dst_pixel, const PixImg& src, int channels, int src_width, int src_height,
                            int cx, int cy, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  const std::uint16_t* w = kBilinearWeights32[cy][cx].w;
  if (!(x0 >= 0 && x0 < src_width - 1 && y0 >= 0 && y0 < src_height - 1)) {
    x0 = std::max(std::min(x0, src_width - 1), 0);
    x1 = std::max(std::min(x1, src_width - 1), 0);
    y0 = std::max(std::min(y0, src_height - 1), 0);
    y1 = std::max(std::min(y1, src_height - 1), 0);
  }
  BlendFour(dst_pixel, PixelAt(src, x0, y0, channels), PixelAt(src, x1, y0, channels), PixelAt(src, x0, y1, channels),
            PixelAt(src, x1, y1, channels), channels, w);
}

void BlendPixelMediumConstant(std::uint8_t* dst_pixel, const PixImg& src, const std::uint8_t* fill, int channels,
                              int src_width, int src_height, int cx, int cy, std::int32_t x0, std::int32_t y0,
                              std::int32_t x1, std::int32_t y1) {
  const std::uint16_t* w = kBilinearWeights32[cy][cx].w;
  if (x0 >= 0 && x0 < src_width - 1 && y0 >= 0 && y0 < src_height - 1) {
    BlendFour(dst_pixel, PixelAt(src, x0, y0, channels), PixelAt(src, x1, y0, channels),
              PixelAt(src, x0, y1, channels), PixelAt(src, x1, y1, channels), channels, w);
    return;
  }
  if (!(x0 >= -1 && x0 < src_width && y0 >= -1 && y0 < src_height)) {
    if (fill) CopyPixel(dst_pixel, fill, channels);
    return;
  }
  const auto inside = [&](std::int32_t x, std::int32_t y) {
    return x >= 0 && x < src_width && y >= 0 && y < src_height;
  };
  const std::uint8_t* p[4] = {inside(x0, y0) ? PixelAt(src, x0, y0, channels) : fill,
                              inside(x1, y0) ? PixelAt(src, x1, y0, channels) : fill,
                              inside(x0, y1) ? PixelAt(src, x0, y1, channels) : fill,
                              inside(x1, y1) ? PixelAt(src, x1, y1, channels) : fill};
  std::int32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    if (p[k]) n += w[k];
  }
  const std::int32_t divisor = n == 0 ? 1 : n;
  const std::int32_t half = n == 0 ? 0 : n / 2;
  for (int c = 0; c < channels; ++c) {
    std::int32_t sum = 0;
    for (int k = 0; k < 4; ++k) {
      if (p[k]) sum += w[k] * p[k][c];
    }
    dst_pixel[c] = static_cast<std::uint8_t>((sum + half) / divisor);
  }
}

std::int32_t BlendRowMediumGathered(std::uint8_t* dst, const std::uint8_t* p_zero_line, const std::uint32_t* offsets,
                                    const std::uint16_t* indices, int channels, std::int32_t stride,
                                    std::int32_t count) {
  if (channels == 1) {
    std::int32_t i = 0;
    // The lanes are assembled in registers: a wide load of narrow stores
    // would stall on store forwarding.
    const auto pair16 = [](const std::uint8_t* p) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<std::uint64_t>(v);
    };
    const auto weights32 = [](const std::uint16_t* w) {
      std::uint32_t v;
      std::memcpy(&v, w, 4);
      return static_cast<std::uint64_t>(v);
    };
    for (; i + 4 <= count; i += 4) {
      const std::uint8_t* p[4];
      const std::uint16_t* w[4];
      for (int k = 0; k < 4; ++k) {
        p[k] = p_zero_line + static_cast<std::int32_t>(offsets[i + k]);
        w[k] = WeightsOf(indices[i + k]);
      }
      // (P00, P10) and (P01, P11) of the four pixels, and their weight pairs.
      const std::uint64_t top = pair16(p[0]) | pair16(p[1]) << 16 | pair16(p[2]) << 32 | pair16(p[3]) << 48;
      const std::uint64_t bottom = pair16(p[0] + stride) | pair16(p[1] + stride) << 16 |
                                   pair16(p[2] + stride) << 32 | pair16(p[3] + stride) << 48;
      const __m128i wt = _mm_set_epi64x(static_cast<long long>(weights32(w[2]) | weights32(w[3]) << 32),
                                        static_cast<long long>(weights32(w[0]) | weights32(w[1]) << 32));
      const __m128i wb = _mm_set_epi64x(static_cast<long long>(weights32(w[2] + 2) | weights32(w[3] + 2) << 32),
                                        static_cast<long long>(weights32(w[0] + 2) | weights32(w[1] + 2) << 32));
      const __m128i t = _mm_cvtepu8_epi16(_mm_cvtsi64_si128(static_cast<long long>(top)));
      const __m128i b = _mm_cvtepu8_epi16(_mm_cvtsi64_si128(static_cast<long long>(bottom)));
      const __m128i sum = Round15(_mm_madd_epi16(t, wt), _mm_madd_epi16(b, wb));
      const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(sum, sum), sum));
      std::memcpy(dst + i, &bytes, 4);
    }
    return i;
  }
  if (channels == 3 || channels == 4) {
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = p_zero_line + static_cast<std::int32_t>(offsets[i]);
      const BilinearWeightPairs& w = kBilinearWeightPairs32[indices[i]];
      __m128i left_top, right_top, left_bottom, right_bottom;
      if (channels == 4) {
        left_top = _mm_cvtsi32_si128(Load32(p));
        right_top = _mm_cvtsi32_si128(Load32(p + 4));
        left_bottom = _mm_cvtsi32_si128(Load32(p + stride));
        right_bottom = _mm_cvtsi32_si128(Load32(p + stride + 4));
      } else {
        // Three channels: never read beyond the right neighbour's last byte.
        left_top = _mm_cvtsi32_si128(Load32(p));
        right_top = _mm_srli_si128(_mm_cvtsi32_si128(Load32(p + 2)), 1);
        left_bottom = _mm_cvtsi32_si128(Load32(p + stride));
        right_bottom = _mm_srli_si128(_mm_cvtsi32_si128(Load32(p + stride + 2)), 1);
      }
      const __m128i sum =
          Round15(MultiplyAddPairs(left_top, right_top, _mm_load_si128(reinterpret_cast<const __m128i*>(w.top))),
                  MultiplyAddPairs(left_bottom, right_bottom,
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(w.bottom))));
      const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(sum, sum), sum));
      std::uint8_t* out = dst + static_cast<std::int64_t>(i) * channels;
      if (channels == 4) {
        std::memcpy(out, &bytes, 4);
      } else {
        std::memcpy(out, &bytes, 2);
        out[2] = static_cast<std::uint8_t>(bytes >> 16);
      }
    }
    return count;
  }
  return 0;
}

QZ_PROJECTIVE_KERNEL(ProjectiveMediumRepeatTail, MediumRun<Border::kRepeat, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumRepeatSafe, MediumRun<Border::kRepeat, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumRepeatBlock, MediumBlocks<Border::kRepeat>)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumRepeatInner, MediumInner)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumConstantTail, MediumRun<Border::kConstant, false>)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumConstantSafe, MediumRun<Border::kConstant, true>)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumConstantBlock, MediumBlocks<Border::kConstant>)
QZ_PROJECTIVE_KERNEL(ProjectiveMediumConstantInner, MediumInner)

}  // namespace piximg_warp
