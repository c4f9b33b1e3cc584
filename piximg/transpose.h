#pragma once
// Transposition: source pixel (row i, column j) becomes destination pixel
// (row j, column i), every channel and sample bit unchanged.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// dst must be allocated in the transposed shape of src; dst may be src itself
// when the image is square (same first row and stride).
template <typename T>
int Transpose(PixImg& dst, const PixImg& src);

}  // namespace piximg

// Kernels by sample size: the caller guarantees both images allocated, dst of
// the transposed shape, no shared byte. Always 0.
int TransposeImage1(PixImg& dst, const PixImg& src);
int TransposeImage8(PixImg& dst, const PixImg& src);
int TransposeImage16(PixImg& dst, const PixImg& src);
int TransposeImage32(PixImg& dst, const PixImg& src);
int TransposeImage64(PixImg& dst, const PixImg& src);

// Block routine for 32-bit elements in 8 x 8 tiles of 256-bit vectors: destination
// row j element i = source row i element j of a height x width matrix. Any
// strides (also negative), no alignment needed; the matrices must not overlap.
// Only called when piximg::CpuHasAvx2() is true.
void TransposeBlocks32(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                           std::int64_t src_stride, int width, int height);
