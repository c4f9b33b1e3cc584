// Real32 kernels of the plain and 128-bit flavours. Every tile of more than
// one element adds its products in depth order, one accumulator per output
// element, each product rounded before the sum (no fused multiply-add), so
// that all flavours agree bit for bit; only the 1x1 tiles split the sum over
// vector lanes.

#include <immintrin.h>

#include "nn/matmul/internal/kernels.h"

namespace nnalgebra::internal {
namespace {

// Panels are depth-interleaved (H values per depth step); a width of 1 is the
// row itself, which reads the same way.
template <int H, int W>
void PlainKernel(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
                 std::int64_t out_stride, const KernelContext&) {
  float acc[W][H];
  for (int j = 0; j < W; ++j)
    for (int i = 0; i < H; ++i) acc[j][i] = bias ? bias[j] : 0.0f;
  for (std::int64_t k = 0; k < d; ++k) {
    for (int j = 0; j < W; ++j) {
      const float r = right[k * W + j];
      for (int i = 0; i < H; ++i) acc[j][i] += left[k * H + i] * r;
    }
  }
  for (int j = 0; j < W; ++j)
    for (int i = 0; i < H; ++i) out[j * out_stride + i] += acc[j][i];
}

// H left rows in H / 4 vectors per right row.
template <int H, int W>
void SseKernel(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
               std::int64_t out_stride, const KernelContext&) {
  constexpr int V = H / 4;
  __m128 acc[W][V];
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j) {
    const __m128 b = _mm_set1_ps(bias ? bias[j] : 0.0f);
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) acc[j][v] = b;
  }
  for (std::int64_t k = 0; k < d; ++k) {
    __m128 l[V];
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) l[v] = _mm_loadu_ps(left + k * H + 4 * v);
#pragma GCC unroll 16
    for (int j = 0; j < W; ++j) {
      const __m128 r = _mm_set1_ps(right[k * W + j]);
#pragma GCC unroll 16
      for (int v = 0; v < V; ++v) acc[j][v] = _mm_add_ps(acc[j][v], _mm_mul_ps(l[v], r));
    }
  }
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j) {
    float* o = out + j * out_stride;
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) _mm_storeu_ps(o + 4 * v, _mm_add_ps(_mm_loadu_ps(o + 4 * v), acc[j][v]));
  }
}

// One left row against a panel of 4 right rows: the lanes are the right rows.
void Sse1x4(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
            std::int64_t out_stride, const KernelContext&) {
  __m128 acc = bias ? _mm_loadu_ps(bias) : _mm_setzero_ps();
  for (std::int64_t k = 0; k < d; ++k)
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(left[k]), _mm_loadu_ps(right + 4 * k)));
  alignas(16) float a[4];
  _mm_store_ps(a, acc);
  for (int j = 0; j < 4; ++j) out[j * out_stride] += a[j];
}

// Four partial sums by depth modulo 4, combined as (c0 + c1) + (c2 + c3).
void Sse1x1(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
            std::int64_t, const KernelContext&) {
  const std::int64_t m4 = d & ~std::int64_t{3};
  __m128 c = _mm_setzero_ps();
  for (std::int64_t k = 0; k < m4; k += 4)
    c = _mm_add_ps(c, _mm_mul_ps(_mm_loadu_ps(left + k), _mm_loadu_ps(right + k)));
  c = _mm_hadd_ps(c, c);
  c = _mm_hadd_ps(c, c);
  float s = _mm_cvtss_f32(c);
  s = s + (bias ? *bias : 0.0f);
  for (std::int64_t k = m4; k < d; ++k) s = s + left[k] * right[k];
  *out = *out + s;
}

const Real32Kernels kPlain = {{
    {PlainKernel<4, 4>, PlainKernel<4, 1>},
    {PlainKernel<1, 4>, PlainKernel<1, 1>},
    {nullptr, nullptr},
}};

const Real32Kernels kSse = {{
    {SseKernel<12, 4>, SseKernel<12, 1>},
    {SseKernel<4, 4>, SseKernel<4, 1>},
    {Sse1x4, Sse1x1},
}};

}  // namespace

const Real32Kernels& Real32KernelsOf(int simd) {
  if (simd == 0) return kPlain;
  if (simd == 1) return kSse;
  return Real32KernelsAvx2();
}

}  // namespace nnalgebra::internal
