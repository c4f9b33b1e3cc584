// The blocked single-precision product of the locally connected layer: a
// block of 12 patches by 4 output rows kept in 128-bit registers over a depth
// block.

#include "nn/graph/internal/local_kernel.h"

#include <cstring>

namespace nnalgebra::internal {

namespace {

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 Load(const float* p) {
  Vec4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline Vec4 Splat(float x) { return Vec4{x, x, x, x}; }

// Offset of depth block k0 in the packed weights: all earlier blocks hold
// up4(m) rows of their depth.
inline std::int64_t DepthBlockOffset(std::int64_t m, std::int64_t k0) { return RoundUp4(m) * k0; }

// Adds the 4 x W block sums (W patches as W / 4 vectors) to the result rows.
template <int V>
void Store(const Vec4 (&acc)[4][V], std::int64_t row, std::int64_t m, float* result, std::int64_t ldr) {
  for (int r = 0; r < 4 && row + r < m; ++r) {
    float* out = result + (row + r) * ldr;
    for (int v = 0; v < V; ++v)
      for (int i = 0; i < 4; ++i) out[v * 4 + i] += acc[r][v][i];
  }
}

// Patches [p, p + 4V) from a panel of kb x 4V values.
template <int V>
void PanelProduct(const float* weights, std::int64_t kb, std::int64_t m0, std::int64_t mb, std::int64_t m,
                  const float* panel, float* result, std::int64_t ldr) {
  for (std::int64_t row = m0; row < m0 + mb && row < m; row += 4) {
    const float* w = weights + (row - m0) * kb;
    Vec4 acc[4][V] = {};
    for (std::int64_t k = 0; k < kb; ++k) {
      Vec4 x[V];
      for (int v = 0; v < V; ++v) x[v] = Load(panel + k * 4 * V + v * 4);
      for (int r = 0; r < 4; ++r) {
        const Vec4 wr = Splat(w[k * 4 + r]);
        for (int v = 0; v < V; ++v) acc[r][v] += wr * x[v];
      }
    }
    Store<V>(acc, row, m, result, ldr);
  }
}

template <int V>
void FillPanel(const float* patches, std::int64_t depth, std::int64_t k0, std::int64_t kb, float* panel) {
  for (int i = 0; i < 4 * V; ++i) {
    const float* patch = patches + i * depth + k0;
    for (std::int64_t k = 0; k < kb; ++k) panel[k * 4 * V + i] = patch[k];
  }
}

}  // namespace

void PackLocalWeights(const float* matrix, std::int64_t m, std::int64_t k, float* packed) {
  const std::int64_t rows = RoundUp4(m);
  for (std::int64_t k0 = 0; k0 < k; k0 += kLocalDepthBlock) {
    const std::int64_t kb = k - k0 < kLocalDepthBlock ? k - k0 : kLocalDepthBlock;
    float* block = packed + DepthBlockOffset(m, k0);
    for (std::int64_t q = 0; q < rows; q += 4)
      for (std::int64_t kk = 0; kk < kb; ++kk)
        for (int r = 0; r < 4; ++r)
          block[q * kb + kk * 4 + r] = q + r < m ? matrix[(q + r) * k + k0 + kk] : 0.0f;
  }
}

void AccumulateLocalBlock(const float* packed, std::int64_t m, std::int64_t depth, std::int64_t k0, std::int64_t kb,
                          std::int64_t m0, std::int64_t mb, const float* patches, std::int64_t n, float* panel,
                          float* result, std::int64_t ldr) {
  // The packed rows of this depth block from row m0 on.
  const float* weights = packed + DepthBlockOffset(m, k0) + m0 * kb;
  std::int64_t p = 0;
  for (; p + 12 <= n; p += 12) {
    FillPanel<3>(patches + p * depth, depth, k0, kb, panel);
    PanelProduct<3>(weights, kb, m0, mb, m, panel, result + p, ldr);
  }
  for (; p + 4 <= n; p += 4) {
    FillPanel<1>(patches + p * depth, depth, k0, kb, panel);
    PanelProduct<1>(weights, kb, m0, mb, m, panel, result + p, ldr);
  }
  for (; p < n; ++p) {
    const float* patch = patches + p * depth + k0;
    for (std::int64_t row = m0; row < m0 + mb && row < m; row += 4) {
      const float* w = weights + (row - m0) * kb;
      Vec4 acc = {};
      for (std::int64_t k = 0; k < kb; ++k) acc += Load(w + k * 4) * Splat(patch[k]);
      for (int r = 0; r < 4 && row + r < m; ++r) result[(row + r) * ldr + p] += acc[r];
    }
  }
}

}  // namespace nnalgebra::internal
