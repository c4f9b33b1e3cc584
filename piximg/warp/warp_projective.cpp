// The row engine of the projective warp: per-call context, the inverse and
// convexity helpers, and the partition of every destination row into pieces
// for the four kernels. Built with -ffp-contract=off: the mappings below are
// the single-precision operations in the order written.
#include "piximg/warp/warp_projective.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "piximg/warp_support.h"

namespace piximg_warp {

namespace {

std::int64_t RoundUp4(std::int64_t v) { return (v + 3) & ~std::int64_t{3}; }
std::int64_t Clear2(std::int64_t v) { return v & ~std::int64_t{3}; }

// The smallest and largest abscissa where the row line y = yc meets the edges
// P0P1, P1P2, P2P3, P3P0; both 0 when it meets none.
void QuadRowSpan(const MinQuad2f& q, float yc, float& lo, float& hi) {
  const MinPoint2f p[4] = {q.a, q.b, q.c, q.d};
  bool any = false;
  lo = 0.0f;
  hi = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const MinPoint2f& a = p[i];
    const MinPoint2f& b = p[(i + 1) & 3];
    if ((a.y - yc) * (b.y - yc) <= 0.0f && a.y != b.y) {
      const float x = ((yc - a.y) / (b.y - a.y)) * (b.x - a.x) + a.x;
      if (!any) {
        lo = hi = x;
        any = true;
      } else {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
  }
}

MinPoint2f MapThrough(const real32_t (*m)[3], float px, float py) {
  const float w = (m[2][0] * px + m[2][1] * py) + m[2][2];
  return {((m[0][0] * px + m[0][1] * py) + m[0][2]) / w, ((m[1][0] * px + m[1][1] * py) + m[1][2]) / w};
}

// The pieces of one destination row: kernel runs, and fills (no kernel).
struct RowPlan {
  struct Piece {
    ProjectiveKernel kernel;
    std::int64_t begin, end;
  };
  float rx = 0, ry = 0, rw = 0;
  std::uint8_t* row = nullptr;
  Piece pieces[6];
  int count = 0;
  void Add(ProjectiveKernel kernel, std::int64_t begin, std::int64_t end) {
    if (begin < end) pieces[count++] = {kernel, begin, end};
  }
};

void RunKernel(ProjectiveKernel kernel, std::uint8_t* row, const PixImg& src, const std::uint8_t* fill,
               ProjectiveWarpContext& ctx, std::int64_t x_begin, std::int64_t x_end, float rx, float ry, float rw) {
  if (x_begin >= x_end) return;
  kernel(row, src, fill, ctx, static_cast<std::int32_t>(x_begin), static_cast<std::int32_t>(x_end), rx, ry, rw);
}

}  // namespace

void BuildProjectiveWarpContext(ProjectiveWarpContext& ctx, const PixImg& dst, const PixImg& src,
                                const real32_t (*coeffs)[3], int mode) {
  ctx = ProjectiveWarpContext{};
  const std::int32_t c = src.channels;
  ctx.pixel_bytes = c;
  ctx.pixel_step = c;
  ctx.step2 = 2 * c;
  ctx.step3 = 3 * c;
  ctx.block_step = 4 * c;
  ctx.width = dst.width;
  for (int i = 0; i < 4; ++i) {
    ctx.channel_lanes[i] = c;
    ctx.stride_lanes[i] = src.stride;
  }
  ctx.offsets_fit32 = OffsetsFit32(src, c);
  const std::int64_t wd = std::max(dst.width, 0);
  const std::int64_t w4 = RoundUp4(wd);
  ctx.columns = static_cast<float*>(std::malloc(static_cast<std::size_t>(3 * wd + 4) * sizeof(float)));
  ctx.block_columns = static_cast<float*>(std::aligned_alloc(16, static_cast<std::size_t>(3 * w4 + 4) * sizeof(float)));
  bool ok = ctx.columns != nullptr && ctx.block_columns != nullptr;
  if (ok && mode == 2) {
    ctx.offsets = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(w4 + 4) * sizeof(std::uint32_t)));
    ctx.indices = static_cast<std::uint16_t*>(std::malloc(static_cast<std::size_t>(w4 + 4) * sizeof(std::uint16_t)));
    ok = ctx.offsets != nullptr && ctx.indices != nullptr;
  }
  if (!ok) {
    ctx.valid = true;  // lets the release below free what was obtained
    ReleaseProjectiveWarpContext(ctx);
    return;
  }
  for (std::int64_t x = 0; x < w4; ++x) {
    const float centre = static_cast<float>(x) + 0.5f;
    const float tx = centre * coeffs[0][0];
    const float ty = centre * coeffs[1][0];
    const float tw = centre * coeffs[2][0];
    if (x < wd) {
      ctx.columns[3 * x] = tx;
      ctx.columns[3 * x + 1] = ty;
      ctx.columns[3 * x + 2] = tw;
    }
    float* block = ctx.block_columns + 12 * (x >> 2);
    block[x & 3] = tx;
    block[4 + (x & 3)] = ty;
    block[8 + (x & 3)] = tw;
  }
  ctx.valid = true;
}

void ReleaseProjectiveWarpContext(ProjectiveWarpContext& ctx) {
  if (ctx.valid) {
    std::free(ctx.columns);
    std::free(ctx.block_columns);
    std::free(ctx.offsets);
    std::free(ctx.indices);
  }
  ctx = ProjectiveWarpContext{};
}

bool InvertWarpCoefficients(const real32_t (*m)[3], real32_t (*inverse)[3]) {
  const float det = ((((m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0]) + m[0][2] * m[1][0] * m[2][1]) -
                      m[0][0] * m[1][2] * m[2][1]) -
                     m[0][1] * m[1][0] * m[2][2]) -
                    m[0][2] * m[1][1] * m[2][0];
  // A NaN determinant is no inverse either.
  if (!(std::fabs(det) >= 1e-6f)) return false;
  const float out[3][3] = {
      {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / det,
       (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
      {-(m[1][0] * m[2][2] - m[1][2] * m[2][0]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
       -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) / det},
      {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / det,
       (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inverse[i][j] = out[i][j];
  return true;
}

bool IsConvexQuadrangle(const MinPoint2f& p0, const MinPoint2f& p1, const MinPoint2f& p2, const MinPoint2f& p3) {
  const float l = (p1.y - p3.y) * p0.x + (p3.x - p1.x) * p0.y;
  const float m = (p3.y - p1.y) * p2.x + l + (p1.x - p3.x) * p2.y;
  const float s = ((p3.y * p1.x + l) - p3.x * p1.y) / m;
  if (!(s >= 0.0f && s <= 1.0f)) return false;  // NaN too
  const float t = (((p1.x * p2.y + (p0.y * (p2.x - p1.x) + p0.x * (p1.y - p2.y))) - p1.y * p2.x)) / m;
  return t >= 0.0f && t <= 1.0f;
}

void MapSourceBoundsToDestination(MinQuad2f& outer, MinQuad2f& inner, const real32_t (*inverse)[3], int src_width,
                                  int src_height) {
  const float w = static_cast<float>(src_width);
  const float h = static_cast<float>(src_height);
  outer = {MapThrough(inverse, -1.0f, -1.0f), MapThrough(inverse, w + 1.0f, -1.0f),
           MapThrough(inverse, w + 1.0f, h + 1.0f), MapThrough(inverse, -1.0f, h + 1.0f)};
  inner = {MapThrough(inverse, 1.0f, 1.0f), MapThrough(inverse, w - 1.0f, 1.0f), MapThrough(inverse, w - 1.0f, h - 1.0f),
           MapThrough(inverse, 1.0f, h - 1.0f)};
}

int ComputeHorizonBand(HorizonBand& band, float m6, float m7, float m8, int dst_width, int dst_height) {
  constexpr float kEps = 1e-9f;
  if (std::fabs(m6) < kEps && std::fabs(m7) < kEps && std::fabs(m8) < kEps) return 1;
  float hi, lo;
  if (std::fabs(m8) >= kEps) {
    m6 = m6 / m8;
    m7 = m7 / m8;
    m8 = 1.0f;
    if (std::fabs(m6) < kEps && std::fabs(m7) < kEps) return 1;  // W never vanishes
    hi = lo = -1.0f;
  } else {
    hi = kEps - m8;
    lo = -kEps - m8;
  }
  const float wd = static_cast<float>(dst_width);
  const float hd = static_cast<float>(dst_height);
  if (std::fabs(m6) > std::fabs(m7)) {
    band.quad = {{hi / m6 + 1.0f, 0.0f},
                 {(kEps - m7 * hd - m8) / m6 + 1.0f, hd},
                 {(-kEps - m7 * hd - m8) / m6 - 1.0f, hd},
                 {lo / m6 - 1.0f, 0.0f}};
  } else {
    band.quad = {{0.0f, hi / m7 + 1.0f},
                 {wd, (kEps - m6 * wd - m8) / m7 + 1.0f},
                 {wd, (-kEps - m6 * wd - m8) / m7 - 1.0f},
                 {0.0f, lo / m7 - 1.0f}};
  }
  return 0;
}

void HorizonBandRowSpan(ColumnSpan& span, int dst_width, const HorizonBand& band, float yc) {
  float lo, hi;
  QuadRowSpan(band.quad, yc, lo, hi);
  const std::int64_t wd4 = Clear2(dst_width);
  std::int64_t first = Clear2(TruncToInt32(lo + 0.5f));
  first = std::clamp<std::int64_t>(first, 0, wd4);
  std::int64_t end = Clear2(static_cast<std::int64_t>(TruncToInt32(hi + 0.5f)) + 3);
  end = std::clamp<std::int64_t>(end, 0, dst_width);
  span.first = static_cast<std::int32_t>(first);
  span.end = static_cast<std::int32_t>(end);
}

MinResult TransformProjectiveRows(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3],
                                  const std::uint8_t* fill, int border_code, int mode, const ProjectiveKernels& kernels) {
  if (dst.height <= 0 || dst.width <= 0) return 0;
  ProjectiveWarpContext ctx;
  BuildProjectiveWarpContext(ctx, dst, src, coeffs, mode);
  if (!ctx.valid) return piximg::MEMORY_ERROR;

  const std::int64_t wd = dst.width;
  const std::int64_t wd4 = Clear2(wd);
  const int pixel_bytes = ctx.pixel_bytes;
  // The inner kernel reads without bounds tests; it needs a 2 x 2
  // neighbourhood in the source and offsets that fit its 32-bit lanes.
  // Elsewhere the tail kernel, which gives the same bytes, takes its runs.
  const ProjectiveKernel inner =
      src.width >= 2 && src.height >= 2 && ctx.offsets_fit32 ? kernels.inner : kernels.tail;

  real32_t inverse[3][3];
  const bool invertible = InvertWarpCoefficients(coeffs, inverse);
  MinQuad2f outer{}, inner_quad{};
  bool clipped = false;
  if (invertible) {
    MapSourceBoundsToDestination(outer, inner_quad, inverse, src.width, src.height);
    const float w = static_cast<float>(dst.width);
    const float h = static_cast<float>(dst.height);
    const MinQuad2f dst_quad{MapThrough(coeffs, -1.0f, -1.0f), MapThrough(coeffs, w + 1.0f, -1.0f),
                             MapThrough(coeffs, w + 1.0f, h + 1.0f), MapThrough(coeffs, -1.0f, h + 1.0f)};
    clipped = IsConvexQuadrangle(outer.a, outer.b, outer.c, outer.d) &&
              IsConvexQuadrangle(inner_quad.a, inner_quad.b, inner_quad.c, inner_quad.d) && dst.width > 24 &&
              (border_code == BO_CONSTANT || border_code == BO_VOID ||
               IsConvexQuadrangle(dst_quad.a, dst_quad.b, dst_quad.c, dst_quad.d));
  }

  HorizonBand band_quad{};
  const bool has_band =
      !clipped && ComputeHorizonBand(band_quad, coeffs[2][0], coeffs[2][1], coeffs[2][2], dst.width, dst.height) == 0;

  // Each row is cut into pieces first; the pieces of a band of rows are then
  // run tile by tile, so that the source is read in compact regions rather
  // than along whole rows (a row of a tilted page crosses hundreds of source
  // rows). Every pixel is independent of the others, so the order does not
  // show in the result; tile edges are multiples of four, as the inner and
  // block kernels need.
  constexpr int kBandRows = 32;
  constexpr std::int64_t kTileColumns = 64;
  RowPlan plans[kBandRows];
  for (std::int32_t band = 0; band < dst.height; band += kBandRows) {
    const int rows = std::min<std::int32_t>(kBandRows, dst.height - band);
    for (int i = 0; i < rows; ++i) {
      const std::int32_t y = band + i;
      const float yc = static_cast<float>(y) + 0.5f;
      RowPlan& plan = plans[i];
      plan = RowPlan{};
      plan.rx = yc * coeffs[0][1] + coeffs[0][2];
      plan.ry = yc * coeffs[1][1] + coeffs[1][2];
      plan.rw = yc * coeffs[2][1] + coeffs[2][2];
      plan.row = RowPtr(dst, y);
      if (clipped) {
        float l, n, u, v;
        QuadRowSpan(outer, yc, l, n);
        QuadRowSpan(inner_quad, yc, u, v);
        const std::int64_t left = std::clamp<std::int64_t>(TruncToInt32(l + 0.5f), 0, wd);
        const std::int64_t right = std::clamp<std::int64_t>(TruncToInt32(n + 0.5f), 0, wd);
        const std::int64_t inner_end = Clear2(std::min<std::int64_t>(right, TruncToInt32(v)));
        const std::int64_t inner_start =
            std::min<std::int64_t>(RoundUp4(std::max<std::int64_t>(left, TruncToInt32(u + 0.5f))), wd);
        const std::int64_t inner_stop = std::max(inner_end, inner_start);
        if (border_code == BO_CONSTANT || border_code == BO_VOID) {
          if (border_code == BO_CONSTANT) plan.Add(nullptr, 0, left);
          plan.Add(kernels.tail, left, inner_start);
          if (inner_end > inner_start) plan.Add(inner, inner_start, inner_stop);
          plan.Add(kernels.tail, inner_stop, right);
          // A tail run may reach past `right` (when right < inner_start); the
          // fill comes after it and has the last word.
          if (border_code == BO_CONSTANT) plan.Add(nullptr, right, wd);
        } else {
          const std::int64_t a4 = Clear2(inner_start);
          if (inner_start > 0) {
            plan.Add(kernels.block, 0, a4);
            plan.Add(kernels.tail, a4, inner_start);
          }
          if (inner_end > inner_start) plan.Add(inner, inner_start, inner_stop);
          if (inner_stop != wd) {
            plan.Add(kernels.block, inner_stop, wd4);
            plan.Add(kernels.safe, wd4, wd);
          }
        }
      } else if (!has_band) {
        plan.Add(kernels.safe, 0, wd);
      } else {
        ColumnSpan span;
        HorizonBandRowSpan(span, dst.width, band_quad, yc);
        plan.Add(kernels.block, 0, span.first);
        plan.Add(kernels.safe, span.first, span.end);
        plan.Add(kernels.block, span.end, wd4);
        // Made even where the band reaches into the last columns.
        plan.Add(kernels.tail, wd4, wd);
      }
    }
    for (std::int64_t tile = 0; tile < wd; tile += kTileColumns) {
      const std::int64_t tile_end = std::min(wd, tile + kTileColumns);
      for (int i = 0; i < rows; ++i) {
        const RowPlan& plan = plans[i];
        for (int k = 0; k < plan.count; ++k) {
          const RowPlan::Piece& piece = plan.pieces[k];
          const std::int64_t b = std::max(piece.begin, tile);
          const std::int64_t e = std::min(piece.end, tile_end);
          if (b >= e) continue;
          if (piece.kernel == nullptr) {
            FillPixels(plan.row, fill, pixel_bytes, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e));
          } else {
            RunKernel(piece.kernel, plan.row, src, fill, ctx, b, e, plan.rx, plan.ry, plan.rw);
          }
        }
      }
    }
  }
  ReleaseProjectiveWarpContext(ctx);
  return 0;
}

}  // namespace piximg_warp
