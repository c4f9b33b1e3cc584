#pragma once
// Micro-kernels: one call computes the tile of `H` left rows by `W` right rows
// for one depth block of `d` steps and adds it into out[j x out_stride + i]
// (i left row, j right row), starting from the bias (first depth block only)
// or 0. The tables list the kernels of one flavour by [left split][right
// split], in the order of SplitsOf.

#include <cstdint>

namespace nnalgebra::internal {

struct KernelContext {
  int left_zero = 0;   // LinQuantU8: subtracted from every left code
  int right_zero = 0;  // LinQuantU8: subtracted from every right code
};

template <typename In, typename Acc>
using Kernel = void (*)(const In* left, const In* right, std::int64_t d, const Acc* bias, Acc* out,
                        std::int64_t out_stride, const KernelContext& context);

template <typename In, typename Acc>
struct KernelTable {
  Kernel<In, Acc> kernel[3][2];  // [left split][0: wide right panel, 1: single right row]
};

using Real32Kernels = KernelTable<float, float>;
using LinQuantU8Kernels = KernelTable<std::uint8_t, std::int32_t>;
using LinQuantS5Kernels = KernelTable<std::int8_t, std::int32_t>;

const Real32Kernels& Real32KernelsOf(int simd);
const Real32Kernels& Real32KernelsAvx2();
const LinQuantU8Kernels& LinQuantU8KernelsOf(int simd);
const LinQuantU8Kernels& LinQuantU8KernelsAvx2();
const LinQuantS5Kernels& LinQuantS5KernelsOf(int simd);
const LinQuantS5Kernels& LinQuantS5KernelsAvx2();

}  // namespace nnalgebra::internal
