#pragma once
// Packing of operand blocks into the panel layouts the kernels read.

#include <cstdint>

namespace nnalgebra::internal {

// Depth-interleaved float panel: dst[k x lines + i] = src[i x stride + k] for
// `lines` rows of d values (the transpose of the block).
void PackFloatPanel(float* dst, const float* src, std::uint64_t stride, int lines, std::int64_t d);

// Pair-interleaved byte panel: byte 2 x lines x t + 2 x i (+1) holds row i at
// depth 2t (2t+1); an odd d is completed with `filler`. One line gives the
// row's d bytes followed by the filler when d is odd.
void PackPairPanel(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t stride, int lines, std::int64_t d,
                   std::uint8_t filler);

// Adds `shift` to each of `bytes` bytes, modulo 256.
void ShiftBytes(std::uint8_t* p, std::int64_t bytes, std::uint8_t shift);

}  // namespace nnalgebra::internal
