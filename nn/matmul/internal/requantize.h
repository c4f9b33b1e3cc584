#pragma once
// Conversion of 32-bit accumulators to 8-bit codes. Each step is one
// single-precision operation (no fused multiply-add), and values are limited
// in float before any conversion to an integer, so that no value (beyond the
// 32-bit range, infinite or NaN) converts out of range. NaN gives the lowest
// code.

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
