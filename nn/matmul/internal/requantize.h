#pragma once
// Conversion of 32-bit accumulators to 8-bit codes. Each step is one
// single-precision operation (no fused multiply-add), and values are limited
// in float before any conversion to an integer, so that no value (beyond the
// 32-bit range, infinite or NaN) converts out of range. NaN gives the lowest
// code.

#include <cstddef>
#include <cstdint>

namespace nnalgebra::internal {

// code = trunc(y) limited to 0..upper, y = float(acc) x factor + zero.
// Chunk and single-row forms give the same codes.
void RequantizeU8(const std::int32_t* acc, std::int64_t count, float factor, float zero, float upper,
                  std::uint8_t* out);

// code = round(y) limited to -half..+half, y = float(acc) x factor + zero;
// `half_even`: halves to the even neighbour (row chunks), else away from
// zero (single rows).
void RequantizeS5(const std::int32_t* acc, std::int64_t count, float factor, float zero, float half,
                  bool half_even, std::int8_t* out);

}  // namespace nnalgebra::internal

namespace nnalgebra::internal {

// A chunk's tile (n right rows of h accumulators each) converted into
// out[j x out_stride + 0..h-1]. With `avx2` (only where it is usable) rows of
// a multiple of 8 values run 8 lanes at a time; the codes are the same.
void RequantizeU8Rows(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero, float upper,
                      std::uint8_t* out, std::size_t out_stride, bool avx2);
void RequantizeS5Rows(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero, float half,
                      bool half_even, std::int8_t* out, std::size_t out_stride, bool avx2);

// The 8-lane forms, for h a multiple of 8.
void RequantizeU8RowsAvx2(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero,
                          float upper, std::uint8_t* out, std::size_t out_stride);
void RequantizeS5RowsAvx2(const std::int32_t* tile, std::int64_t n, std::int64_t h, float factor, float zero,
                          float half, std::int8_t* out, std::size_t out_stride);

}  // namespace nnalgebra::internal
