// Real32 kernels of the 256-bit flavour: AVX multiplies and adds, never a
// fused multiply-add, so that every tile of more than one element gives the
// bits of the plain loops.

#include <immintrin.h>

#include "nn/matmul/internal/kernels.h"

namespace nnalgebra::internal {
namespace {

// The largest tile: 16 left rows by 6 right rows in twelve named accumulators.
void Avx16x6(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
             std::int64_t out_stride, const KernelContext&) {
  __m256 a00, a01, a10, a11, a20, a21, a30, a31, a40, a41, a50, a51;
  if (bias) {
    a00 = a01 = _mm256_set1_ps(bias[0]);
    a10 = a11 = _mm256_set1_ps(bias[1]);
    a20 = a21 = _mm256_set1_ps(bias[2]);
    a30 = a31 = _mm256_set1_ps(bias[3]);
    a40 = a41 = _mm256_set1_ps(bias[4]);
    a50 = a51 = _mm256_set1_ps(bias[5]);
  } else {
    a00 = a01 = a10 = a11 = a20 = a21 = a30 = a31 = a40 = a41 = a50 = a51 = _mm256_setzero_ps();
  }
  for (std::int64_t k = 0; k < d; ++k) {
    const __m256 l0 = _mm256_loadu_ps(left);
    const __m256 l1 = _mm256_loadu_ps(left + 8);
    __m256 r = _mm256_broadcast_ss(right);
    a00 = _mm256_add_ps(a00, _mm256_mul_ps(l0, r));
    a01 = _mm256_add_ps(a01, _mm256_mul_ps(l1, r));
    r = _mm256_broadcast_ss(right + 1);
    a10 = _mm256_add_ps(a10, _mm256_mul_ps(l0, r));
    a11 = _mm256_add_ps(a11, _mm256_mul_ps(l1, r));
    r = _mm256_broadcast_ss(right + 2);
    a20 = _mm256_add_ps(a20, _mm256_mul_ps(l0, r));
    a21 = _mm256_add_ps(a21, _mm256_mul_ps(l1, r));
    r = _mm256_broadcast_ss(right + 3);
    a30 = _mm256_add_ps(a30, _mm256_mul_ps(l0, r));
    a31 = _mm256_add_ps(a31, _mm256_mul_ps(l1, r));
    r = _mm256_broadcast_ss(right + 4);
    a40 = _mm256_add_ps(a40, _mm256_mul_ps(l0, r));
    a41 = _mm256_add_ps(a41, _mm256_mul_ps(l1, r));
    r = _mm256_broadcast_ss(right + 5);
    a50 = _mm256_add_ps(a50, _mm256_mul_ps(l0, r));
    a51 = _mm256_add_ps(a51, _mm256_mul_ps(l1, r));
    left += 16;
    right += 6;
  }
  const auto put = [&](int j, __m256 lo, __m256 hi) {
    float* o = out + j * out_stride;
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), lo));
    _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), hi));
  };
  put(0, a00, a01);
  put(1, a10, a11);
  put(2, a20, a21);
  put(3, a30, a31);
  put(4, a40, a41);
  put(5, a50, a51);
}

// H left rows in H / 8 vectors per right row.
template <int H, int W>
void AvxKernel(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
               std::int64_t out_stride, const KernelContext&) {
  constexpr int V = H / 8;
  __m256 acc[W][V];
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j) {
    const __m256 b = _mm256_set1_ps(bias ? bias[j] : 0.0f);
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) acc[j][v] = b;
  }
  for (std::int64_t k = 0; k < d; ++k) {
    __m256 l[V];
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) l[v] = _mm256_loadu_ps(left + k * H + 8 * v);
#pragma GCC unroll 16
    for (int j = 0; j < W; ++j) {
      const __m256 r = _mm256_broadcast_ss(right + k * W + j);
#pragma GCC unroll 16
      for (int v = 0; v < V; ++v) acc[j][v] = _mm256_add_ps(acc[j][v], _mm256_mul_ps(l[v], r));
    }
  }
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j) {
    float* o = out + j * out_stride;
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v)
      _mm256_storeu_ps(o + 8 * v, _mm256_add_ps(_mm256_loadu_ps(o + 8 * v), acc[j][v]));
  }
}

// One left row against a panel of 6 right rows, the lanes being the right
// rows. The last depth step loads only its 6 values: an 8-wide load there
// would read past the panel.
void Avx1x6(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
            std::int64_t out_stride, const KernelContext&) {
  const __m256i six = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
  __m256 acc = bias ? _mm256_maskload_ps(bias, six) : _mm256_setzero_ps();
  std::int64_t k = 0;
  for (; k + 1 < d; ++k)
    acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(left[k]), _mm256_loadu_ps(right + 6 * k)));
  if (k < d) acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(left[k]), _mm256_maskload_ps(right + 6 * k, six)));
  alignas(32) float a[8];
  _mm256_store_ps(a, acc);
  for (int j = 0; j < 6; ++j) out[j * out_stride] += a[j];
}

// Eight partial sums by depth modulo 8, combined as
// ((c0 + c4) + (c2 + c6)) + ((c1 + c5) + (c3 + c7)).
void Avx1x1(const float* left, const float* right, std::int64_t d, const float* bias, float* out,
            std::int64_t, const KernelContext&) {
  const std::int64_t m8 = d & ~std::int64_t{7};
  __m256 c = _mm256_setzero_ps();
  for (std::int64_t k = 0; k < m8; k += 8)
    c = _mm256_add_ps(c, _mm256_mul_ps(_mm256_loadu_ps(left + k), _mm256_loadu_ps(right + k)));
  __m128 v = _mm_add_ps(_mm256_castps256_ps128(c), _mm256_extractf128_ps(c, 1));  // c0+c4, c1+c5, c2+c6, c3+c7
  v = _mm_add_ps(v, _mm_movehl_ps(v, v));                                          // (c0+c4)+(c2+c6), (c1+c5)+(c3+c7)
  v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
  float s = _mm_cvtss_f32(v);
  s = s + (bias ? *bias : 0.0f);
  for (std::int64_t k = m8; k < d; ++k) s = s + left[k] * right[k];
  *out = *out + s;
}

const Real32Kernels kAvx = {{
    {Avx16x6, AvxKernel<16, 1>},
    {AvxKernel<8, 6>, AvxKernel<8, 1>},
    {Avx1x6, Avx1x1},
}};

}  // namespace

const Real32Kernels& Real32KernelsAvx2() { return kAvx; }

}  // namespace nnalgebra::internal
