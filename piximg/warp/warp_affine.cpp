// The affine row drivers, their helpers and run kernels, and the eight
// kernel-set bindings. Built with -ffp-contract=off: every term and weight is
// the single-precision operation sequence written here.
#include "piximg/warp/warp_affine.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "piximg/warp/warp_blend.h"
#include "piximg/warp/warp_projective.h"
#include "piximg/warp_support.h"

namespace piximg_warp {

namespace {

// Terms of at most 2^30 in magnitude keep every sum of a column and a row
// term inside the int32 range.
constexpr float kTermLimit = 1073741824.0f;

bool TermFits(float v) { return std::fabs(v) < kTermLimit; }

float ColumnTermValue(float a, std::int32_t x) { return a * ((static_cast<float>(x) + 0.5f) * 256.0f); }
float RowTermValue(float a, float b, std::int32_t y) { return (a * (static_cast<float>(y) + 0.5f) + b) * 256.0f; }

std::int64_t Mirror(std::int64_t k, std::int64_t n) {
  std::int64_t m = (k < 0 ? -k - 1 : k) % (2 * n);
  return m < n ? m : 2 * n - 1 - m;
}

std::int64_t Clamp(std::int64_t k, std::int64_t n) { return std::clamp<std::int64_t>(k, 0, n - 1); }

// ---- one pixel from a 64-bit position ----

template <int BO>
inline void NearestPixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int length, std::int64_t px,
                         std::int64_t py) {
  std::int64_t i = px >> 8, j = py >> 8;
  if constexpr (BO == BO_CONSTANT) {
    if (px < 0 || i >= src.width || py < 0 || j >= src.height) {
      CopyPixel(out, fill, length);
      return;
    }
  } else {
    i = Clamp(i, src.width);
    j = Clamp(j, src.height);
  }
  CopyPixel(out, PixelAt(src, i, j, length), length);
}

template <typename T>
inline void PrecisePixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int length, int channels,
                         std::int64_t px, std::int64_t py) {
  const std::int64_t qx = px - 128, qy = py - 128;
  const std::int64_t x0 = qx >> 8, y0 = qy >> 8;
  if (!(x0 >= 0 && x0 <= src.width - 2 && y0 >= 0 && y0 <= src.height - 2)) {
    CopyPixel(out, fill, length);
    return;
  }
  const float fx = static_cast<float>(qx & 255) * 0.00390625f;
  const float fy = static_cast<float>(qy & 255) * 0.00390625f;
  const std::uint8_t* p00 = PixelAt(src, x0, y0, length);
  const std::uint8_t* p01 = p00 + src.stride;
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    BlendInterior(out, p00, p00 + length, p01, p01 + length, channels, fx, fy);
  } else {
    const float ax = 1.0f - fx, ay = 1.0f - fy;
    const auto* s00 = reinterpret_cast<const float*>(p00);
    const auto* s10 = reinterpret_cast<const float*>(p00 + length);
    const auto* s01 = reinterpret_cast<const float*>(p01);
    const auto* s11 = reinterpret_cast<const float*>(p01 + length);
    for (int c = 0; c < channels; ++c) {
      const float v = BlendChannel(s00[c], s10[c], s01[c], s11[c], fx, fy, ax, ay);
      std::memcpy(out + c * sizeof(float), &v, sizeof(float));
    }
  }
}

inline void BlendTable(std::uint8_t* out, const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01,
                       const std::uint8_t* p11, int channels, int index) {
  const std::uint16_t* w = WeightsOf(index);
  for (int c = 0; c < channels; ++c) {
    out[c] = static_cast<std::uint8_t>((w[0] * p00[c] + w[1] * p10[c] + w[2] * p01[c] + w[3] * p11[c] + 16384) >> 15);
  }
}

template <int BO>
inline void TablePixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int channels, std::int64_t px,
                       std::int64_t py) {
  const std::int64_t qx = px - 128, qy = py - 128;
  const std::int64_t x0 = qx >> 8, y0 = qy >> 8;
  const int index = static_cast<int>(((qx & 255) >> 3) + 32 * ((qy & 255) >> 3));
  const bool inside = x0 >= 0 && x0 <= src.width - 2 && y0 >= 0 && y0 <= src.height - 2;
  std::int64_t xa = x0, xb = x0 + 1, ya = y0, yb = y0 + 1;
  if constexpr (BO == BO_CONSTANT) {
    if (!inside) {
      CopyPixel(out, fill, channels);
      return;
    }
  } else if (!inside) {
    if constexpr (BO == BO_REPEAT) {
      xa = Clamp(xa, src.width), xb = Clamp(xb, src.width), ya = Clamp(ya, src.height), yb = Clamp(yb, src.height);
    } else {
      xa = Mirror(xa, src.width), xb = Mirror(xb, src.width), ya = Mirror(ya, src.height), yb = Mirror(yb, src.height);
    }
  }
  BlendTable(out, PixelAt(src, xa, ya, channels), PixelAt(src, xb, ya, channels), PixelAt(src, xa, yb, channels),
             PixelAt(src, xb, yb, channels), channels, index);
}

template <typename T, int Kind, int BO>
inline void SamplePixel(std::uint8_t* out, const PixImg& src, const std::uint8_t* fill, int length, int channels,
                        std::int64_t px, std::int64_t py) {
  if constexpr (Kind == kAffineNearest) {
    NearestPixel<BO>(out, src, fill, length, px, py);
  } else if constexpr (Kind == kAffinePrecise) {
    PrecisePixel<T>(out, src, fill, length, channels, px, py);
  } else {
    TablePixel<BO>(out, src, fill, channels, px, py);
  }
}

// ---- run kernels ----

// The border run kernel (and the border group run kernel, which gives the
// same bytes): every pixel tested.
template <typename T, int Kind, int BO>
void BorderRun(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, std::int32_t rx, std::int32_t ry,
               AffineRunContext& ctx, std::int32_t first, std::int32_t end) {
  const int length = ctx.copy_length;
  for (std::int32_t x = first; x < end; ++x) {
    SamplePixel<T, Kind, BO>(dst_row + static_cast<std::int64_t>(x) * length, src, fill, length, ctx.pixel_step,
                             static_cast<std::int64_t>(rx) + ctx.column_x[x],
                             static_cast<std::int64_t>(ry) + ctx.column_y[x]);
  }
}

template <typename T, int Kind, int BO>
void WideRow(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, const AffineRunContext& ctx,
             std::int32_t y, std::int32_t width) {
  const auto& m = ctx.matrix;
  const std::int64_t rx = TruncToInt64Saturated(RowTermValue(m[0][1], m[0][2], y));
  const std::int64_t ry = TruncToInt64Saturated(RowTermValue(m[1][1], m[1][2], y));
  const int length = ctx.copy_length;
  for (std::int32_t x = 0; x < width; ++x) {
    SamplePixel<T, Kind, BO>(dst_row + static_cast<std::int64_t>(x) * length, src, fill, length, ctx.pixel_step,
                             rx + TruncToInt64Saturated(ColumnTermValue(m[0][0], x)),
                             ry + TruncToInt64Saturated(ColumnTermValue(m[1][0], x)));
  }
}

// Positions of the group of four columns at `first`, as four lanes.
inline void GroupPositions(const AffineRunContext& ctx, std::int32_t x, __m128i rx, __m128i ry, __m128i& px,
                           __m128i& py) {
  const std::int32_t* g = ctx.grouped + 2 * static_cast<std::int64_t>(x);
  px = _mm_add_epi32(rx, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g)));
  py = _mm_add_epi32(ry, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 4)));
}

inline __m128i ClampLanes(__m128i v, std::int32_t high) {
  return _mm_max_epi32(_mm_min_epi32(v, _mm_set1_epi32(high)), _mm_setzero_si128());
}

// Interior runs: every sample lies inside, so no test. The cells are clamped
// all the same, so that a matrix whose rounding strays from the driver's
// bounds reads edge pixels, never memory outside the source.
void NearestInterior(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, std::int32_t rx, std::int32_t ry,
                     AffineRunContext& ctx, std::int32_t first, std::int32_t end) {
  const int length = ctx.copy_length;
  const __m128i vrx = _mm_set1_epi32(rx), vry = _mm_set1_epi32(ry);
  const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.pixel_bytes_lanes));
  const __m128i stride = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.stride_lanes));
  alignas(16) std::int32_t offset[4];
  const std::uint8_t* base = src.p_zero_line;
  std::int32_t x = first;
  for (; x + 4 <= end; x += 4) {
    __m128i px, py;
    GroupPositions(ctx, x, vrx, vry, px, py);
    const __m128i i = ClampLanes(_mm_srai_epi32(px, 8), src.width - 1);
    const __m128i j = ClampLanes(_mm_srai_epi32(py, 8), src.height - 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_add_epi32(_mm_mullo_epi32(i, bytes), _mm_mullo_epi32(j, stride)));
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * length;
    if (length == 1) {
      out[0] = base[offset[0]];
      out[1] = base[offset[1]];
      out[2] = base[offset[2]];
      out[3] = base[offset[3]];
    } else {
      for (int k = 0; k < 4; ++k) CopyPixel(out + k * length, base + offset[k], length);
    }
  }
  for (; x < end; ++x) {
    const std::int32_t i = std::clamp((rx + ctx.column_x[x]) >> 8, 0, src.width - 1);
    const std::int32_t j = std::clamp((ry + ctx.column_y[x]) >> 8, 0, src.height - 1);
    CopyPixel(dst_row + static_cast<std::int64_t>(x) * length, PixelAt(src, i, j, length), length);
  }
}

// Cells and fractions of a group of four, with the cells clamped into
// [0, W - 2] x [0, H - 2].
inline void GroupCells(const AffineRunContext& ctx, const PixImg& src, std::int32_t x, __m128i rx, __m128i ry,
                       __m128i& x0, __m128i& y0, __m128i& frac_x, __m128i& frac_y) {
  __m128i px, py;
  GroupPositions(ctx, x, rx, ry, px, py);
  const __m128i half = _mm_set1_epi32(128);
  const __m128i qx = _mm_sub_epi32(px, half), qy = _mm_sub_epi32(py, half);
  const __m128i low = _mm_set1_epi32(255);
  frac_x = _mm_and_si128(qx, low);
  frac_y = _mm_and_si128(qy, low);
  x0 = ClampLanes(_mm_srai_epi32(qx, 8), src.width - 2);
  y0 = ClampLanes(_mm_srai_epi32(qy, 8), src.height - 2);
}

inline void ScalarCell(std::int32_t px, std::int32_t py, const PixImg& src, std::int32_t& x0, std::int32_t& y0,
                       std::int32_t& frac_x, std::int32_t& frac_y) {
  const std::int32_t qx = px - 128, qy = py - 128;
  frac_x = qx & 255;
  frac_y = qy & 255;
  x0 = std::clamp(qx >> 8, 0, src.width - 2);
  y0 = std::clamp(qy >> 8, 0, src.height - 2);
}

void PreciseInterior8(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, std::int32_t rx, std::int32_t ry,
                      AffineRunContext& ctx, std::int32_t first, std::int32_t end) {
  const int channels = ctx.copy_length;
  const std::int32_t stride = src.stride;
  const __m128i vrx = _mm_set1_epi32(rx), vry = _mm_set1_epi32(ry);
  const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.pixel_bytes_lanes));
  const __m128i strides = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.stride_lanes));
  const __m128 scale = _mm_set1_ps(0.00390625f), one = _mm_set1_ps(1.0f);
  const std::uint8_t* base = src.p_zero_line;
  alignas(16) std::int32_t offset[4];
  alignas(16) float fx[4], fy[4];
  std::int32_t x = first;
  for (; x + 4 <= end; x += 4) {
    __m128i x0, y0, frac_x, frac_y;
    GroupCells(ctx, src, x, vrx, vry, x0, y0, frac_x, frac_y);
    const __m128 vfx = _mm_mul_ps(_mm_cvtepi32_ps(frac_x), scale);
    const __m128 vfy = _mm_mul_ps(_mm_cvtepi32_ps(frac_y), scale);
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_add_epi32(_mm_mullo_epi32(x0, bytes), _mm_mullo_epi32(y0, strides)));
    std::uint8_t* out = dst_row + static_cast<std::int64_t>(x) * channels;
    if (channels == 1) {
      // Lanes assembled in registers: a wide load of narrow stores would
      // stall on store forwarding.
      const std::uint8_t* p0 = base + offset[0];
      const std::uint8_t* p1 = base + offset[1];
      const std::uint8_t* p2 = base + offset[2];
      const std::uint8_t* p3 = base + offset[3];
      const __m128 blended = Blend4(_mm_cvtepi32_ps(_mm_setr_epi32(p0[0], p1[0], p2[0], p3[0])),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(p0[1], p1[1], p2[1], p3[1])),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(p0[stride], p1[stride], p2[stride], p3[stride])),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(p0[stride + 1], p1[stride + 1], p2[stride + 1],
                                                                   p3[stride + 1])),
                                    vfx, vfy, _mm_sub_ps(one, vfx), _mm_sub_ps(one, vfy));
      const std::int32_t packed = BytesOfBlend4(blended);
      std::memcpy(out, &packed, 4);
      continue;
    }
    _mm_store_ps(fx, vfx);
    _mm_store_ps(fy, vfy);
    for (int k = 0; k < 4; ++k, out += channels) {
      const std::uint8_t* p = base + offset[k];
      if (channels >= 3) {
        BlendInteriorLanes(out, p, channels, stride, fx[k], fy[k]);
      } else {
        BlendInterior(out, p, p + channels, p + stride, p + stride + channels, channels, fx[k], fy[k]);
      }
    }
  }
  for (; x < end; ++x) {
    std::int32_t x0, y0, frac_x, frac_y;
    ScalarCell(rx + ctx.column_x[x], ry + ctx.column_y[x], src, x0, y0, frac_x, frac_y);
    const std::uint8_t* p = PixelAt(src, x0, y0, channels);
    BlendInterior(dst_row + static_cast<std::int64_t>(x) * channels, p, p + channels, p + stride,
                  p + stride + channels, channels, static_cast<float>(frac_x) * 0.00390625f,
                  static_cast<float>(frac_y) * 0.00390625f);
  }
}

void PreciseInteriorReal32(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, std::int32_t rx,
                           std::int32_t ry, AffineRunContext& ctx, std::int32_t first, std::int32_t end) {
  const int length = ctx.copy_length;
  const int channels = ctx.pixel_step;
  for (std::int32_t x = first; x < end; ++x) {
    std::int32_t x0, y0, frac_x, frac_y;
    ScalarCell(rx + ctx.column_x[x], ry + ctx.column_y[x], src, x0, y0, frac_x, frac_y);
    const float fx = static_cast<float>(frac_x) * 0.00390625f, fy = static_cast<float>(frac_y) * 0.00390625f;
    const float ax = 1.0f - fx, ay = 1.0f - fy;
    const std::uint8_t* p = PixelAt(src, x0, y0, length);
    const auto* s00 = reinterpret_cast<const float*>(p);
    const auto* s10 = reinterpret_cast<const float*>(p + length);
    const auto* s01 = reinterpret_cast<const float*>(p + src.stride);
    const auto* s11 = reinterpret_cast<const float*>(p + src.stride + length);
    float* out = reinterpret_cast<float*>(dst_row + static_cast<std::int64_t>(x) * length);
    for (int c = 0; c < channels; ++c) out[c] = BlendChannel(s00[c], s10[c], s01[c], s11[c], fx, fy, ax, ay);
  }
}

void TableInterior8(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t*, std::int32_t rx, std::int32_t ry,
                    AffineRunContext& ctx, std::int32_t first, std::int32_t end) {
  const int channels = ctx.copy_length;
  const std::int32_t count = end - first;
  const __m128i vrx = _mm_set1_epi32(rx), vry = _mm_set1_epi32(ry);
  const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.pixel_bytes_lanes));
  const __m128i strides = _mm_load_si128(reinterpret_cast<const __m128i*>(ctx.stride_lanes));
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i x0, y0, frac_x, frac_y;
    GroupCells(ctx, src, first + i, vrx, vry, x0, y0, frac_x, frac_y);
    const __m128i index = _mm_add_epi32(_mm_srli_epi32(frac_x, 3), _mm_slli_epi32(_mm_srli_epi32(frac_y, 3), 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ctx.offsets + i),
                     _mm_add_epi32(_mm_mullo_epi32(x0, bytes), _mm_mullo_epi32(y0, strides)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ctx.indices + i), _mm_packus_epi32(index, index));
  }
  for (; i < count; ++i) {
    std::int32_t x0, y0, frac_x, frac_y;
    ScalarCell(rx + ctx.column_x[first + i], ry + ctx.column_y[first + i], src, x0, y0, frac_x, frac_y);
    ctx.offsets[i] = x0 * channels + y0 * src.stride;
    ctx.indices[i] = static_cast<std::uint16_t>((frac_x >> 3) + 32 * (frac_y >> 3));
  }
  std::uint8_t* out = dst_row + static_cast<std::int64_t>(first) * channels;
  const std::int32_t done = BlendRowMediumGathered(out, src.p_zero_line, reinterpret_cast<std::uint32_t*>(ctx.offsets),
                                                   ctx.indices, channels, src.stride, count);
  for (std::int32_t k = done; k < count; ++k) {
    const std::uint8_t* p00 = src.p_zero_line + ctx.offsets[k];
    const std::uint8_t* p01 = p00 + src.stride;
    BlendTable(out + static_cast<std::int64_t>(k) * channels, p00, p00 + channels, p01, p01 + channels, channels,
               ctx.indices[k]);
  }
}

// ---- driver ----

void ReleaseContext(AffineRunContext& ctx) {
  std::free(ctx.column_x);
  std::free(ctx.column_y);
  std::free(ctx.grouped);
  std::free(ctx.offsets);
  std::free(ctx.indices);
  ctx = AffineRunContext{};
}

bool BuildContext(AffineRunContext& ctx, const PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                  int sample_bytes, int sampling) {
  ctx = AffineRunContext{};
  const int channels = src.channels;
  ctx.copy_length = channels * sample_bytes;
  ctx.pixel_step = channels;
  ctx.step2 = 2 * channels;
  ctx.step3 = 3 * channels;
  ctx.step4 = 4 * channels;
  for (int i = 0; i < 4; ++i) {
    ctx.pixel_bytes_lanes[i] = ctx.copy_length;
    ctx.stride_lanes[i] = src.stride;
  }
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) ctx.matrix[r][c] = matrix[r][c];
  const std::size_t wd = static_cast<std::size_t>(dst.width);
  const std::size_t w4 = (wd + 3) & ~std::size_t{3};
  ctx.column_x = static_cast<std::int32_t*>(std::malloc((wd + 1) * sizeof(std::int32_t)));
  ctx.column_y = static_cast<std::int32_t*>(std::malloc((wd + 1) * sizeof(std::int32_t)));
  ctx.grouped = static_cast<std::int32_t*>(std::malloc((2 * w4 + 8) * sizeof(std::int32_t)));
  bool ok = ctx.column_x && ctx.column_y && ctx.grouped;
  if (ok && sampling == kAffineTable) {
    ctx.offsets = static_cast<std::int32_t*>(std::malloc((w4 + 4) * sizeof(std::int32_t)));
    ctx.indices = static_cast<std::uint16_t*>(std::malloc((w4 + 8) * sizeof(std::uint16_t)));
    ok = ctx.offsets && ctx.indices;
  }
  if (!ok) {
    ReleaseContext(ctx);
    return false;
  }
  ctx.terms_fit = true;
  for (std::size_t x = 0; x < w4; ++x) {
    const float tx = ColumnTermValue(matrix[0][0], static_cast<std::int32_t>(x));
    const float ty = ColumnTermValue(matrix[1][0], static_cast<std::int32_t>(x));
    if (!TermFits(tx) || !TermFits(ty)) {
      if (x < wd) ctx.terms_fit = false;
    }
    const std::int32_t cx = TermFits(tx) ? TruncToInt32(tx) : 0;
    const std::int32_t cy = TermFits(ty) ? TruncToInt32(ty) : 0;
    if (x < wd) {
      ctx.column_x[x] = cx;
      ctx.column_y[x] = cy;
    }
    std::int32_t* group = ctx.grouped + 8 * (x >> 2);
    group[x & 3] = cx;
    group[4 + (x & 3)] = cy;
  }
  ctx.valid = true;
  return true;
}

std::int32_t Floor4(std::int64_t v) { return static_cast<std::int32_t>(v & ~std::int64_t{3}); }

MinResult WarpAffineByRuns(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const std::uint8_t* fill,
                           int border, int sampling, const AffineKernelSet& kernels, int sample_bytes) {
  if (dst.width <= 0 || dst.height <= 0) return 0;
  AffineRunContext ctx;
  if (!BuildContext(ctx, dst, src, matrix, sample_bytes, sampling)) return piximg::MEMORY_ERROR;

  const std::int32_t wd = dst.width;
  real32_t inverse[2][3];
  const bool invertible = InvertAffineMatrix(matrix, inverse);
  MinQuad2f outer{}, inner{};
  if (invertible) ComputeBoundQuadrangles(inverse, src.width, src.height, outer, inner);
  // The interior kernels read without tests and form 32-bit offsets; where
  // that is not possible the border kernel, which gives the same bytes, runs.
  const bool interior_allowed =
      ctx.terms_fit && src.width >= 2 && src.height >= 2 && OffsetsFit32(src, ctx.copy_length);
  const AffineKernel interior = interior_allowed ? kernels.interior : kernels.border;
  const AffineKernel group = kernels.group ? kernels.group : kernels.border;
  const auto run = [&](AffineKernel kernel, std::uint8_t* row, std::int32_t rx, std::int32_t ry, std::int32_t first,
                       std::int32_t end) {
    if (first < end) kernel(row, src, fill, rx, ry, ctx, first, end);
  };

  for (std::int32_t y = 0; y < dst.height; ++y) {
    std::uint8_t* row = RowPtr(dst, y);
    const float frx = RowTermValue(matrix[0][1], matrix[0][2], y);
    const float fry = RowTermValue(matrix[1][1], matrix[1][2], y);
    if (!ctx.terms_fit || !TermFits(frx) || !TermFits(fry)) {
      kernels.wide(row, src, fill, ctx, y, wd);
      continue;
    }
    const std::int32_t rx = TruncToInt32(frx), ry = TruncToInt32(fry);
    if (!invertible) {
      run(kernels.border, row, rx, ry, 0, wd);
      continue;
    }
    std::int32_t b[4];
    ComputeRowRuns(outer, inner, wd, static_cast<float>(y) + 0.5f, b);
    if (border == BO_CONSTANT) {
      FillPixels(row, fill, ctx.copy_length, 0, b[0]);
      run(kernels.border, row, rx, ry, b[0], b[1]);
      run(interior, row, rx, ry, b[1], b[2]);
      run(kernels.border, row, rx, ry, b[2], b[3]);
      FillPixels(row, fill, ctx.copy_length, b[3], wd);
    } else {
      const std::int32_t m = Floor4(b[1]);
      run(group, row, rx, ry, 0, m);
      run(kernels.border, row, rx, ry, m, b[1]);
      run(interior, row, rx, ry, b[1], b[2]);
      if (b[2] < wd) {
        const std::int32_t m2 = Floor4(wd);
        run(group, row, rx, ry, b[2], m2);
        run(kernels.border, row, rx, ry, std::max(m2, b[2]), wd);
      }
    }
  }
  ReleaseContext(ctx);
  return 0;
}

template <typename T, int Kind, int BO>
AffineKernelSet KernelSet(AffineKernel interior) {
  return {BorderRun<T, Kind, BO>, interior, BO == BO_CONSTANT ? nullptr : BorderRun<T, Kind, BO>,
          WideRow<T, Kind, BO>};
}

}  // namespace

bool InvertAffineMatrix(const real32_t (*m)[3], real32_t (*inverse)[3]) {
  const float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  if (!(std::fabs(det) > 1e-6f)) return false;  // a NaN determinant too
  const float out[2][3] = {{m[1][1] / det, -m[0][1] / det, (m[0][1] * m[1][2] - m[1][1] * m[0][2]) / det},
                           {-m[1][0] / det, m[0][0] / det, (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) inverse[r][c] = out[r][c];
  return true;
}

void ComputeBoundQuadrangles(const real32_t (*inv)[3], int src_width, int src_height, MinQuad2f& outer,
                             MinQuad2f& inner) {
  const auto map = [&](float p, float q) -> MinPoint2f {
    return {(inv[0][0] * p + inv[0][1] * q) + inv[0][2], (inv[1][0] * p + inv[1][1] * q) + inv[1][2]};
  };
  const float w = static_cast<float>(src_width), h = static_cast<float>(src_height);
  outer = {map(-1.0f, -1.0f), map(w + 1.0f, -1.0f), map(w + 1.0f, h + 1.0f), map(-1.0f, h + 1.0f)};
  inner = {map(1.0f, 1.0f), map(w - 1.0f, 1.0f), map(w - 1.0f, h - 1.0f), map(1.0f, h - 1.0f)};
}

void ComputeRowRuns(const MinQuad2f& outer, const MinQuad2f& inner, int dst_width, float yc, std::int32_t b[4]) {
  const auto span = [yc](const MinQuad2f& q, float& lo, float& hi) {
    const MinPoint2f p[4] = {q.a, q.b, q.c, q.d};
    bool any = false;
    lo = hi = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const MinPoint2f& a = p[i];
      const MinPoint2f& c = p[(i + 1) & 3];
      if ((a.y - yc) * (c.y - yc) <= 0.0f && a.y != c.y) {
        const float x = (yc - a.y) / (c.y - a.y) * (c.x - a.x) + a.x;
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
      }
    }
  };
  float omin, omax, imin, imax;
  span(outer, omin, omax);
  span(inner, imin, imax);
  const std::int64_t wd = dst_width;
  const std::int64_t b0 = std::clamp<std::int64_t>(TruncToInt32(omin + 0.5f), 0, wd);
  const std::int64_t b3 = std::clamp<std::int64_t>(TruncToInt32(omax + 0.5f), 0, wd);
  const std::int64_t b1 =
      std::min<std::int64_t>((std::max<std::int64_t>(TruncToInt32(imin + 0.5f), b0) + 3) & ~std::int64_t{3}, wd);
  const std::int64_t b2 = std::max<std::int64_t>(std::min<std::int64_t>(b3, TruncToInt32(imax)) & ~std::int64_t{3}, b1);
  b[0] = static_cast<std::int32_t>(b0);
  b[1] = static_cast<std::int32_t>(b1);
  b[2] = static_cast<std::int32_t>(b2);
  b[3] = static_cast<std::int32_t>(b3);
}

MinResult WarpAffineByRuns8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const std::uint8_t* fill,
                            int border, int sampling, const AffineKernelSet& kernels) {
  return WarpAffineByRuns(dst, src, matrix, fill, border, sampling, kernels, 1);
}

MinResult WarpAffineByRunsReal32(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const real32_t* fill,
                                 int border, int sampling, const AffineKernelSet& kernels) {
  return WarpAffineByRuns(dst, src, matrix, reinterpret_cast<const std::uint8_t*>(fill), border, sampling, kernels, 4);
}

MinResult WarpAffineNearestRepeat8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                   const std::uint8_t* fill) {
  return WarpAffineByRuns8(dst, src, matrix, fill, BO_REPEAT, kAffineNearest,
                           KernelSet<std::uint8_t, kAffineNearest, BO_REPEAT>(NearestInterior));
}
MinResult WarpAffineTableRepeat8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const std::uint8_t* fill) {
  return WarpAffineByRuns8(dst, src, matrix, fill, BO_REPEAT, kAffineTable,
                           KernelSet<std::uint8_t, kAffineTable, BO_REPEAT>(TableInterior8));
}
MinResult WarpAffineTableSymmetric8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                    const std::uint8_t* fill) {
  return WarpAffineByRuns8(dst, src, matrix, fill, BO_SYMMETRIC, kAffineTable,
                           KernelSet<std::uint8_t, kAffineTable, BO_SYMMETRIC>(TableInterior8));
}
MinResult WarpAffineNearestConstant8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                     const std::uint8_t* fill) {
  return WarpAffineByRuns8(dst, src, matrix, fill, BO_CONSTANT, kAffineNearest,
                           KernelSet<std::uint8_t, kAffineNearest, BO_CONSTANT>(NearestInterior));
}
MinResult WarpAffineSubpixelConstant8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                      const std::uint8_t* fill) {
  return WarpAffineByRuns8(dst, src, matrix, fill, BO_CONSTANT, kAffinePrecise,
                           KernelSet<std::uint8_t, kAffinePrecise, BO_CONSTANT>(PreciseInterior8));
}
MinResult WarpAffineTableConstant8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                   const std::uint8_t* fill) {
  return WarpAffineByRuns8(dst, src, matrix, fill, BO_CONSTANT, kAffineTable,
                           KernelSet<std::uint8_t, kAffineTable, BO_CONSTANT>(TableInterior8));
}
MinResult WarpAffineNearestConstantReal32(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                          const real32_t* fill) {
  return WarpAffineByRunsReal32(dst, src, matrix, fill, BO_CONSTANT, kAffineNearest,
                                KernelSet<real32_t, kAffineNearest, BO_CONSTANT>(NearestInterior));
}
MinResult WarpAffineSubpixelConstantReal32(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                           const real32_t* fill) {
  return WarpAffineByRunsReal32(dst, src, matrix, fill, BO_CONSTANT, kAffinePrecise,
                                KernelSet<real32_t, kAffinePrecise, BO_CONSTANT>(PreciseInteriorReal32));
}

}  // namespace piximg_warp
