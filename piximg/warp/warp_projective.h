#pragma once
// The row engine of the projective warp of 8-bit images and its kernels.
//
// TransformProjectiveRows maps every destination pixel centre (x + 0.5,
// y + 0.5) through the 3x3 matrix (destination to source) and cuts each row
// into pieces: columns that certainly map outside the source, columns whose
// whole 2x2 neighbourhood lies inside it (the inner kernel, without bounds
// tests), and the columns between (the tail kernel, testing every pixel); or,
// where that clipping is not possible, the columns near the line where the
// homogeneous denominator W vanishes (the safe kernel, which tests W) and the
// rest (the block and tail kernels).
//
// Per-pixel coordinates, in single precision and in this order: X = colX[x] +
// row_x, Y = colY[x] + row_y, W = colW[x] + row_w; r = 1 / W; sx = X r,
// sy = Y r. The sign of W is not examined.
//
// Interpolation modes: 0 nearest pixel (the cell containing the point), 1
// float bilinear (single-precision weights), 2 fixed-point bilinear on a 1/32
// grid with 15-bit weights. Border codes: BO_REPEAT, BO_CONSTANT (fill pixel),
// BO_VOID (outside samples drop out; pixels without any inside sample are left
// as they are).
//
// A pixel whose W is exactly zero has no source point. The safe kernels skip
// it under BO_VOID and write the fill pixel under BO_CONSTANT; under
// BO_REPEAT they write what the tail kernel does (the clamped edge sample).
// No destination byte is ever left unwritten except under BO_VOID.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg_warp {

struct ProjectiveWarpContext {
  bool valid = false;
  std::int32_t pixel_bytes = 0;  // bytes copied per pixel: the channel count
  std::int32_t pixel_step = 0;   // destination pixel step in bytes
  std::int32_t step2 = 0, step3 = 0, block_step = 0;
  std::int32_t width = 0;  // destination width Wd
  // Per column x: (x + 0.5) m00, (x + 0.5) m10, (x + 0.5) m20.
  float* columns = nullptr;  // 3 Wd values, column after column
  // The same values in blocks of four columns: four m00 terms, four m10
  // terms, four m20 terms; Wd rounded up to a multiple of four columns.
  float* block_columns = nullptr;
  // Mode 2 only: per column of an inner run the byte offset of its top-left
  // neighbour and its weight index.
  std::uint32_t* offsets = nullptr;
  std::uint16_t* indices = nullptr;
  alignas(16) std::int32_t channel_lanes[4] = {};
  alignas(16) std::int32_t stride_lanes[4] = {};
  // The source's byte offsets fit 32 bits, so that the inner kernels may form
  // them in 32-bit lanes (sources of 2 GB or more take the tail kernels).
  bool offsets_fit32 = false;
};

// Kernel contract: writes pixels x_begin <= x < x_end of the destination row
// starting at dst_row; nothing when x_begin >= x_end. row_x, row_y, row_w are
// the row terms (y + 0.5) m01 + m02, (y + 0.5) m11 + m12, (y + 0.5) m21 + m22.
using ProjectiveKernel = void (*)(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill,
                                  ProjectiveWarpContext& ctx, std::int32_t x_begin, std::int32_t x_end, float row_x,
                                  float row_y, float row_w);

// The four kernels of one entry. tail: one pixel at a time; safe: the same,
// but W = 0 is not sampled; inner: no bounds test, blocks of four columns,
// only on runs that map inside the source; block: blocks of four with the full
// border rule, x_begin a multiple of four.
struct ProjectiveKernels {
  ProjectiveKernel tail;
  ProjectiveKernel safe;
  ProjectiveKernel inner;
  ProjectiveKernel block;
};

// Builds the context for a destination of width dst.width and the source's
// channels and stride; mode 2 gets the scratch arrays. ctx.valid is false
// when memory was refused.
void BuildProjectiveWarpContext(ProjectiveWarpContext& ctx, const PixImg& dst, const PixImg& src,
                                const real32_t (*coeffs)[3], int mode);
void ReleaseProjectiveWarpContext(ProjectiveWarpContext& ctx);

// The driver: 0, or -2 when the context cannot be built (nothing written).
MinResult TransformProjectiveRows(PixImg& dst, const PixImg& src, const real32_t (*coeffs)[3],
                                  const std::uint8_t* fill, int border_code, int mode, const ProjectiveKernels& kernels);

// The inverse of a 3x3 matrix (adjugate over the determinant). False, with
// inverse untouched, when |det| < 1e-6 or det is not a number.
bool InvertWarpCoefficients(const real32_t (*m)[3], real32_t (*inverse)[3]);

// True when the diagonals P0P2 and P1P3 cross, ends included: for corners in
// order, a convex quadrangle.
bool IsConvexQuadrangle(const MinPoint2f& p0, const MinPoint2f& p1, const MinPoint2f& p2, const MinPoint2f& p3);

// The source rectangle grown by one pixel (outer) and shrunk by one pixel
// (inner) mapped into the destination by the inverse coefficients.
void MapSourceBoundsToDestination(MinQuad2f& outer, MinQuad2f& inner, const real32_t (*inverse)[3], int src_width,
                                  int src_height);

// The band around the horizon W = 0 in the destination; 0 when there is one,
// nonzero when there is none.
struct HorizonBand {
  MinQuad2f quad;
};
int ComputeHorizonBand(HorizonBand& band, float m6, float m7, float m8, int dst_width, int dst_height);
// Columns [first, end) of the band on the row line y = yc; first is a
// multiple of four.
struct ColumnSpan {
  std::int32_t first;
  std::int32_t end;
};
void HorizonBandRowSpan(ColumnSpan& span, int dst_width, const HorizonBand& band, float yc);

// ---- kernels ----

// Mode 0, nearest pixel.
void ProjectiveNearestRepeatTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&, std::int32_t,
                                 std::int32_t, float, float, float);
void ProjectiveNearestRepeatSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&, std::int32_t,
                                 std::int32_t, float, float, float);
void ProjectiveNearestRepeatBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                  std::int32_t, std::int32_t, float, float, float);
void ProjectiveNearestRepeatInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                  std::int32_t, std::int32_t, float, float, float);
void ProjectiveNearestConstantTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                   std::int32_t, std::int32_t, float, float, float);
void ProjectiveNearestConstantSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                   std::int32_t, std::int32_t, float, float, float);
void ProjectiveNearestConstantBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                    std::int32_t, std::int32_t, float, float, float);
void ProjectiveNearestConstantInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                    std::int32_t, std::int32_t, float, float, float);

// Mode 1, float bilinear.
void ProjectiveBilinearRepeatTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                  std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearRepeatSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                  std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearRepeatBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                   std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearRepeatInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                   std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearConstantTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                    std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearConstantSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                    std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearConstantBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                     std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearConstantInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                     std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearVoidTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&, std::int32_t,
                                std::int32_t, float, float, float);
void ProjectiveBilinearVoidSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&, std::int32_t,
                                std::int32_t, float, float, float);
void ProjectiveBilinearVoidBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                 std::int32_t, std::int32_t, float, float, float);
void ProjectiveBilinearVoidInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                 std::int32_t, std::int32_t, float, float, float);

// Mode 2, fixed-point bilinear.
void ProjectiveMediumRepeatTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumRepeatSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumRepeatBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                 std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumRepeatInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                 std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumConstantTail(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                  std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumConstantSafe(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                  std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumConstantBlock(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                   std::int32_t, std::int32_t, float, float, float);
void ProjectiveMediumConstantInner(std::uint8_t*, const PixImg&, const std::uint8_t*, ProjectiveWarpContext&,
                                   std::int32_t, std::int32_t, float, float, float);

// One pixel of mode 2 from its neighbourhood (x0, y0) .. (x1, y1) and
// fractions (cx, cy) in 1/32 pixel. The repeat form clamps the neighbours into
// the source; the constant form takes the fill pixel's samples for
// neighbours outside (or drops them without one), and copies the fill pixel
// (or leaves the pixel) when the whole neighbourhood is outside.
void BlendPixelMediumRepeat(std::uint8_t* dst_pixel, const PixImg& src, int channels, int src_width, int src_height,
                            int cx, int cy, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
void BlendPixelMediumConstant(std::uint8_t* dst_pixel, const PixImg& src, const std::uint8_t* fill, int channels,
                              int src_width, int src_height, int cx, int cy, std::int32_t x0, std::int32_t y0,
                              std::int32_t x1, std::int32_t y1);
// Blends the leading pixels of a run from the offsets (of the top-left
// neighbour from p_zero_line) and weight indices; returns how many it took
// (0 for channel counts or strides it has no fast path for).
std::int32_t BlendRowMediumGathered(std::uint8_t* dst, const std::uint8_t* p_zero_line, const std::uint32_t* offsets,
                                    const std::uint16_t* indices, int channels, std::int32_t stride,
                                    std::int32_t count);

}  // namespace piximg_warp
