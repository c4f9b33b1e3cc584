#pragma once
// Row kernels of the 8-bit bilinear enlargement. Its sample
//   v = p01 * wx * (1 - wy) + p00 * (1 - wx) * (1 - wy) + p10 * (1 - wx) * wy
//       + p11 * wx * wy + 0.5
// (products and sum left to right in single precision; 255 when v >= 255,
// else v truncated) is computed in two steps with the very same roundings:
// each source row is weighed once horizontally, right[i] = p(right) * wx and
// left[i] = p(left) * (1 - wx), and every destination row then only blends
// the weighed rows of its two source rows. No gathers in the per-row work.
//
// The global forms run 256-bit AVX2 code (only after piximg::CpuHasAvx2()
// returned true); the piximg_sse twins give the same bytes.

#include <cstdint>

// Byte windows of the horizontal weighing: for each block of 16 destination
// samples, the first source sample (-1 when the block's samples lie more than
// 16 bytes apart, or its window would pass the row) and the shuffle that
// picks the block's samples from the 16 bytes there; for the left and the
// right samples alike. Built once per call.
struct BilinearWindows {
  std::int32_t* left_base;
  std::int32_t* right_base;
  std::uint8_t* left_pick;  // 16 bytes a block
  std::uint8_t* right_pick;
};
void BuildBilinearWindows(const BilinearWindows& w, const std::int32_t* left,
                          const std::int32_t* right, int n, std::int64_t row_samples);

// dst[i] from the weighed rows of the upper (r0, l0) and lower (r1, l1)
// source rows: v = r0[i] * wy1 + l0[i] * wy1 + l1[i] * wy + r1[i] * wy + 0.5,
// wy1 = 1 - wy.
void BlendRowBilinearUint8(std::uint8_t* dst, const float* r0, const float* l0, const float* r1,
                           const float* l1, float wy, float wy1, int n);

namespace piximg_sse {
// For i < n: right_terms[i] = row[right[i]] * wx[i] and left_terms[i] =
// row[left[i]] * wx1[i] (wx1 = 1 - wx), the samples picked through the
// windows a block at a time. 128-bit code only: it serves both paths.
void WeighRowBilinear(float* right_terms, float* left_terms, const std::uint8_t* row,
                      const BilinearWindows& windows, const std::int32_t* left,
                      const std::int32_t* right, const float* wx, const float* wx1, int n);
void BlendRowBilinearUint8(std::uint8_t* dst, const float* r0, const float* l0, const float* r1,
                           const float* l1, float wy, float wy1, int n);
}  // namespace piximg_sse

struct BilinearRowKernels {
  void (*blend_uint8)(std::uint8_t* dst, const float* r0, const float* l0, const float* r1, const float* l1,
                      float wy, float wy1, int n);
};
// The routines for this processor.
const BilinearRowKernels& BilinearRows();
