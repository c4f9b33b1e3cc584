// The float tensor's matrix product: cache-blocked, single-threaded, 4-wide
// single-precision arithmetic without fused multiply-add. Every result
// element is ((0 + S0) + S1) + ..., Sj being the sum of the products over the
// j-th slice of the inner dimension in increasing k from 0.0, then scaled by
// alpha once.

#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "nn/matmul/block_storage.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

constexpr std::uint64_t kSliceLong = 684;  // the k-slice of inner dimensions above 681
constexpr std::uint64_t kBlockFloats = 1048576;  // packed B^T floats per column block

std::uint64_t RoundUp4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }

// Packs the rows [m, m + R) of A for the slice [k0, k0 + len): the R values of
// each k adjacent.
template <int R>
void PackRows(float* out, const float* a, std::uint64_t lda, std::uint64_t m, std::uint64_t k0,
              std::uint64_t len) {
  for (int r = 0; r < R; ++r) {
    const float* row = a + (m + r) * lda + k0;
    for (std::uint64_t k = 0; k < len; ++k) out[k * R + r] = row[k];
  }
}

// An R x 4 tile over one slice, R = 4 or 12: R/4 vectors of four rows of A
// times each of the four B^T values of k, in increasing k, so that
// acc[g][j] holds rows 4g..4g+3 of column j. The finished tile is added to
// the receiver's `cols` (1..4) columns at c.
template <int R>
void Tile(float* c, std::uint64_t ldc, int cols, const float* a, const float* b,
          std::uint64_t len) {
  constexpr int G = R / 4;
  __m128 acc[G][4];
  for (int g = 0; g < G; ++g)
    for (int j = 0; j < 4; ++j) acc[g][j] = _mm_setzero_ps();
  for (std::uint64_t k = 0; k < len; ++k) {
    const __m128 bv = _mm_loadu_ps(b + 4 * k);
    const __m128 b0 = _mm_shuffle_ps(bv, bv, 0x00);
    const __m128 b1 = _mm_shuffle_ps(bv, bv, 0x55);
    const __m128 b2 = _mm_shuffle_ps(bv, bv, 0xAA);
    const __m128 b3 = _mm_shuffle_ps(bv, bv, 0xFF);
    for (int g = 0; g < G; ++g) {
      const __m128 av = _mm_load_ps(a + k * R + 4 * g);
      acc[g][0] = _mm_add_ps(acc[g][0], _mm_mul_ps(av, b0));
      acc[g][1] = _mm_add_ps(acc[g][1], _mm_mul_ps(av, b1));
      acc[g][2] = _mm_add_ps(acc[g][2], _mm_mul_ps(av, b2));
      acc[g][3] = _mm_add_ps(acc[g][3], _mm_mul_ps(av, b3));
    }
  }
  for (int g = 0; g < G; ++g) {
    // Columns to rows.
    __m128 r0 = acc[g][0], r1 = acc[g][1], r2 = acc[g][2], r3 = acc[g][3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i) {
      float* out = c + (4 * g + i) * ldc;
      if (cols == 4) {
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), rows[i]));
      } else {
        alignas(16) float lane[4];
        _mm_store_ps(lane, rows[i]);
        for (int j = 0; j < cols; ++j) out[j] = out[j] + lane[j];
      }
    }
  }
}

// A single row: one 4-wide accumulator of four columns over the slice.
template <>
void Tile<1>(float* c, std::uint64_t, int cols, const float* a, const float* b,
             std::uint64_t len) {
  __m128 acc = _mm_setzero_ps();
  for (std::uint64_t k = 0; k < len; ++k)
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(a[k]), _mm_loadu_ps(b + 4 * k)));
  alignas(16) float lane[4];
  _mm_store_ps(lane, acc);
  for (int j = 0; j < cols; ++j) c[j] = c[j] + lane[j];
}

}  // namespace

void CPUMatrixFloat::addProduct_RC_(const IMatrix2& a, const IMatrix2& b, float beta,
                                    float alpha) {
  const char* where = "addProduct_RC_";
  const std::uint64_t M = a.shape().C;
  const std::uint64_t P = b.shape().N;
  if (beta == 0.0f) {
    resize(TensorShape(M, 1, 1, P));
  } else {
    NNAssert(dims_.N == P && dims_.C == M, where);
  }
  NNAssert(b.shape().C == a.shape().N, where);
  NNAssert(a.isContiguous() && isContiguous(), where);
  NNAssert(a.dataType() == DataType::Real32 && b.dataType() == DataType::Real32, where);
  // The receiver's rows must be the product's rows.
  NNAssert(dims_.H == 1 && dims_.W == 1, where);
  const std::uint64_t K = a.shape().N;

  // beta*previous contents, added once the product is formed.
  std::unique_ptr<IMatrix2> previous;
  if (beta != 0.0f) {
    previous = copy();
    previous->multByScalar(beta);
  }

  if (K == 0) {
    zeroFill();
  } else if (M != 0 && P != 0) {
    // B^T: P rows of K elements (row n starts every H*W*K floats when B's
    // planes are larger than one element; only its first C rows take part).
    CPUMatrixFloat bt;
    bt.resize(b.shape());
    bt.copyFrom(b);
    bt.permute(3, 1, 2, 0);
    const float* btData = bt.floats();
    const std::uint64_t btStride = b.shape().H * b.shape().W * K;

    const std::uint64_t kc = K > 681 ? kSliceLong : RoundUp4(K);
    const std::uint64_t P4 = RoundUp4(P);
    BlockStorage arena;
    if (arena.Reserve(4 * (P4 * K + 48 * kc + 64), 6, 32) != 0) throw std::bad_alloc();
    BlockBuffer<float> panelBlock(arena.Allocate<float>(48 * kc + 64, 4));
    BlockBuffer<float> packedB(arena.Allocate<float>(P4 * K, 0));
    float* panel = reinterpret_cast<float*>(
        (reinterpret_cast<std::uintptr_t>(panelBlock.data) + 31) & ~std::uintptr_t{31});

    // Packing of B^T, once: per slice, per group of four columns, the four
    // values of every k adjacent; missing columns are zeros.
    for (std::uint64_t k0 = 0; k0 < K; k0 += kc) {
      const std::uint64_t len = std::min(kc, K - k0);
      float* slice = packedB.data + P4 * k0;
      for (std::uint64_t g = 0; g < P4 / 4; ++g) {
        float* group = slice + g * 4 * len;
        for (std::uint64_t i = 0; i < 4; ++i) {
          const std::uint64_t n = 4 * g + i;
          const float* row = n < P ? btData + n * btStride + k0 : nullptr;
          for (std::uint64_t k = 0; k < len; ++k) group[4 * k + i] = row ? row[k] : 0.0f;
        }
      }
    }

    const float* A = a.data<float>();
    float* C = floats();
    const std::uint64_t nc = RoundUp4(std::min(kBlockFloats / kc, P));
    for (std::uint64_t k0 = 0; k0 < K; k0 += kc) {
      const std::uint64_t len = std::min(kc, K - k0);
      const float* slice = packedB.data + P4 * k0;
      for (std::uint64_t n0 = 0; n0 < P; n0 += nc) {
        const std::uint64_t n1 = std::min(n0 + nc, P);
        if (k0 == 0)
          for (std::uint64_t m = 0; m < M; ++m) std::fill(C + m * P + n0, C + m * P + n1, 0.0f);
        const auto groups = [&](auto rowsTag, std::uint64_t m) {
          constexpr int R = decltype(rowsTag)::value;
          for (std::uint64_t n = n0; n < n1; n += 4) {
            const int cols = static_cast<int>(std::min<std::uint64_t>(4, n1 - n));
            Tile<R>(C + m * P + n, P, cols, panel, slice + (n / 4) * 4 * len, len);
          }
        };
        std::uint64_t m = 0;
        for (; m + 12 <= M; m += 12) {
          PackRows<12>(panel, A, K, m, k0, len);
          groups(std::integral_constant<int, 12>(), m);
        }
        for (; m + 4 <= M; m += 4) {
          PackRows<4>(panel, A, K, m, k0, len);
          groups(std::integral_constant<int, 4>(), m);
        }
        for (; m < M; ++m) {
          PackRows<1>(panel, A, K, m, k0, len);
          groups(std::integral_constant<int, 1>(), m);
        }
      }
    }
  }

  if (alpha != 1.0f) multByScalar(alpha);
  if (previous) fromAddSimple_(*this, *previous);
}

}  // namespace nnalgebra
