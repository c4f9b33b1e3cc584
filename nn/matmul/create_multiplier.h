#pragma once
// Factories of the multipliers. A flavour without an implementation (above 3,
// or 2 and 3 where AVX2 is not usable) gives an empty pointer without
// fallback; with fallback the substitute {1: 0, 2: 1, 3: 2, others: 0} is tried.

#include <memory>

#include "nn/matmul/multiplier.h"

namespace nnalgebra::internal {

// Real32 -> Real32, LinQuantU8 -> LinQuantI32 or LinQuantS5 -> LinQuantI32.
template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> CreateMultiplier(SIMDType simd, bool fallback);

// Requantising multipliers (In LinQuantU8 or LinQuantS5, Out LinQuantU8 or
// LinQuantS5): the result record is derived from `levels` codes over the range
// [lo, hi] widened to contain 0. LinQuantU8 results take 255 or 256 levels,
// LinQuantS5 results 3 to 127; any other count gives an empty pointer.
template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> CreateMultiplier(SIMDType simd, int levels, bool fallback,
                                                               float lo, float hi);

}  // namespace nnalgebra::internal
