#pragma once
// The multiplier of a convolution pair at a SIMD level (the factories step
// down to the best level they have kernels for). Requantising pairs take
// `levels` output codes over [-1, 1]; the others ignore it.

#include <memory>

#include "nn/matmul/create_multiplier.h"

namespace nnalgebra::internal {

// The level count a LinQuantS5 output is assumed to have when a multiplier
// is made only to learn its scratch size.
inline constexpr int kEstimateS5Levels = 23;

template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> MakeConvMultiplier(int simdLevel, int levels) {
  const SIMDType simd = static_cast<SIMDType>(simdLevel);
  if constexpr (Out == DataType::Real32 || Out == DataType::LinQuantI32) {
    (void)levels;
    return CreateMultiplier<In, Out>(simd, true);
  } else {
    return CreateMultiplier<In, Out>(simd, levels, true, -1.0f, 1.0f);
  }
}

}  // namespace nnalgebra::internal
