#pragma once
// Matrix block routines behind the transpose kernels. Each writes the transpose
// of a height x width source matrix of elements: destination row j element i =
// source row i element j. Strides are signed byte distances between rows (so
// bottom-up images work), no alignment is needed, and the two matrices must not
// share a byte. Only elements of the two matrices are read or written.
//
// Private to the image core: other operations reach them through the
// TransposeImageN kernels of piximg/transpose.h.

#include <cstdint>

// 1-byte elements in 16 x 16 blocks of 128-bit vectors.
void TransposeBlocks16x16U8(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                            std::int64_t src_stride, int width, int height);

// 1-byte elements, 16 x 16 blocks grouped eight across, walked down each group
// of 128 columns with the next band of rows prefetched. For sources of at
// least 16 rows and 128 columns.
void TransposeTiles16x128U8(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                            std::int64_t src_stride, int width, int height);

// 3-byte elements (three-channel 8-bit pixels) in tiles of 16 or 4 rows by 4
// columns, walked down groups of columns.
void TransposeTiles3Bytes(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                          std::int64_t src_stride, int width, int height);

// 2-byte elements in 8 x 8 blocks of 128-bit vectors.
void TransposeBlocks8x8U16(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                           std::int64_t src_stride, int width, int height);

// 4-byte elements in 4 x 4 blocks of 128-bit vectors (the twin of the 256-bit
// TransposeBlocks32 for processors without AVX2).
void TransposeBlocks4x4U32(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                           std::int64_t src_stride, int width, int height);

// 8-byte elements, one 64-bit move each.
void TransposeElementsU64(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                          std::int64_t src_stride, int width, int height);

// Elements of any byte size, copied whole.
void TransposePixelBytes(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                         std::int64_t src_stride, int width, int height, std::int64_t pixel_bytes);

struct TransposeBlockKernels {
  void (*u32)(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src, std::int64_t src_stride,
              int width, int height);
};
// The routines for this processor: 32-bit elements in 8 x 8 tiles of 256-bit
// vectors with AVX2 (TransposeBlocks32), else in 4 x 4 blocks.
const TransposeBlockKernels& TransposeBlocks();
