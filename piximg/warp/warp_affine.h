#pragma once
// The row drivers and run kernels of the affine warps (affine, rotation and
// skew) of 8-bit and single-precision images.
//
// Source positions are fixed point, 1/256 pixel: the position of destination
// pixel (x, y) is the sum of a column term (cx, cy) = (trunc(a00 ((x + 0.5)
// 256)), trunc(a10 ((x + 0.5) 256))) and a row term (rx, ry) =
// (trunc((a01 (y + 0.5) + a02) 256), trunc((a11 (y + 0.5) + a12) 256)).
// Nearest sampling takes the pixel (px >> 8, py >> 8). The sub-pixel kinds
// sample at (px - 128, py - 128): cell X0 = qx >> 8, fraction qx & 255, either
// as single-precision weights (precise kind) or cut to 1/32 pixel with the
// 15-bit integer weights of the bilinear weight table (table kind).
//
// A driver cuts every row into outer runs (beyond the source grown by one
// pixel: the fill pixel under BO_CONSTANT), border runs (each pixel tested)
// and an interior run (no test). Where the 32-bit terms cannot hold the
// positions (source coordinates beyond about +-2^22 pixels) the row is
// sampled pixel by pixel with 64-bit positions instead, which gives the same
// bytes wherever the 32-bit terms are exact and never reads outside the
// source.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg_warp {

enum AffineSampling : int { kAffineNearest = 0, kAffinePrecise = 1, kAffineTable = 2 };

struct AffineRunContext {
  std::int32_t* column_x = nullptr;  // cx per destination column
  std::int32_t* column_y = nullptr;  // cy per destination column
  std::int32_t copy_length = 0;      // bytes of one pixel
  std::int32_t pixel_step = 0;       // samples of one pixel
  std::int32_t step2 = 0, step3 = 0, step4 = 0;
  // Per group of four columns: the four cx, then the four cy; the width
  // rounded up to a multiple of four.
  std::int32_t* grouped = nullptr;
  // Table kind: per column of an interior run the byte offset of the
  // top-left neighbour and the weight index.
  std::int32_t* offsets = nullptr;
  std::uint16_t* indices = nullptr;
  alignas(16) std::int32_t pixel_bytes_lanes[4] = {};
  alignas(16) std::int32_t stride_lanes[4] = {};
  bool valid = false;
  // Every column term fits the 32-bit arithmetic of the run kernels.
  bool terms_fit = false;
  // The matrix, for rows sampled with 64-bit positions.
  float matrix[2][3] = {};
};

// Run kernel: pixels [first, end) of the destination row at dst_row, from the
// row terms rx, ry. Interior and group kernels need `first` a multiple of four.
using AffineKernel = void (*)(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill, std::int32_t rx,
                              std::int32_t ry, AffineRunContext& ctx, std::int32_t first, std::int32_t end);
// Samples a whole row with 64-bit positions formed from the matrix.
using AffineWideRow = void (*)(std::uint8_t* dst_row, const PixImg& src, const std::uint8_t* fill,
                               const AffineRunContext& ctx, std::int32_t y, std::int32_t width);

struct AffineKernelSet {
  AffineKernel border;
  AffineKernel interior;
  AffineKernel group;  // null where the border option needs none
  AffineWideRow wide;
};

// 0, or -2 when the context cannot be allocated (nothing written).
MinResult WarpAffineByRuns8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const std::uint8_t* fill,
                            int border, int sampling, const AffineKernelSet& kernels);
MinResult WarpAffineByRunsReal32(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const real32_t* fill,
                                 int border, int sampling, const AffineKernelSet& kernels);

// The inverse of a 2 x 3 matrix; false (inverse untouched) when |det| <= 1e-6
// or det is not a number.
bool InvertAffineMatrix(const real32_t (*matrix)[3], real32_t (*inverse)[3]);
// The source rectangle grown by one pixel (outer) and shrunk by one pixel
// (inner) mapped into the destination by the inverse matrix.
void ComputeBoundQuadrangles(const real32_t (*inverse)[3], int src_width, int src_height, MinQuad2f& outer,
                             MinQuad2f& inner);
// Run bounds b0 <= b1 <= b2 <= W_dst, b0 <= b3 <= W_dst of the row centre yc.
void ComputeRowRuns(const MinQuad2f& outer, const MinQuad2f& inner, int dst_width, float yc, std::int32_t b[4]);

// Kernel-set bindings.
MinResult WarpAffineNearestRepeat8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const std::uint8_t* fill);
MinResult WarpAffineTableRepeat8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3], const std::uint8_t* fill);
MinResult WarpAffineTableSymmetric8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                    const std::uint8_t* fill);
MinResult WarpAffineNearestConstant8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                     const std::uint8_t* fill);
MinResult WarpAffineSubpixelConstant8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                      const std::uint8_t* fill);
MinResult WarpAffineTableConstant8(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                   const std::uint8_t* fill);
MinResult WarpAffineNearestConstantReal32(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                          const real32_t* fill);
MinResult WarpAffineSubpixelConstantReal32(PixImg& dst, const PixImg& src, const real32_t (*matrix)[3],
                                           const real32_t* fill);

}  // namespace piximg_warp
