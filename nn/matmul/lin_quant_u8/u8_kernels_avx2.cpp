// LinQuantU8 kernels of the 256-bit flavour: codes widened to 16 bits, zero
// points subtracted, adjacent pairs multiplied and added into 32-bit lanes.
// The results are those of the plain loops, bit for bit.

#include <immintrin.h>

#include <cstring>

#include "nn/matmul/internal/kernels.h"

namespace nnalgebra::internal {
namespace {

inline __m128i Load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The 12 bytes of a pair group of 6 right lines, without touching byte 12.
inline __m128i Load12(const std::uint8_t* p) {
  std::int32_t tail;
  std::memcpy(&tail, p + 8, 4);
  return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), tail, 2);
}

inline __m256i BroadcastPair(const std::uint8_t* p, int zero) {
  const std::uint32_t lo = static_cast<std::uint16_t>(p[0] - zero);
  const std::uint32_t hi = static_cast<std::uint16_t>(p[1] - zero);
  return _mm256_set1_epi32(static_cast<int>(lo | (hi << 16)));
}

inline void AddOut(std::int32_t* o, __m256i v) {
  __m256i* p = reinterpret_cast<__m256i*>(o);
  _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), v));
}

// H left lines (8 per vector) by W right lines (6, or 1 for a single row).
template <int H, int W>
void AvxKernel(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
               std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  constexpr int V = H / 8;
  const __m256i zl = _mm256_set1_epi16(static_cast<short>(c.left_zero));
  const __m256i zr = _mm256_set1_epi16(static_cast<short>(c.right_zero));
  __m256i acc[W][V];
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j) {
    const __m256i b = _mm256_set1_epi32(bias ? bias[j] : 0);
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) acc[j][v] = b;
  }
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t = 0; t < pairs; ++t) {
    __m256i l[V];
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) l[v] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(left + 16 * v)), zl);
    if constexpr (W == 1) {
      const __m256i r = BroadcastPair(right, c.right_zero);
#pragma GCC unroll 16
      for (int v = 0; v < V; ++v) acc[0][v] = _mm256_add_epi32(acc[0][v], _mm256_madd_epi16(l[v], r));
    } else {
      const __m256i rr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load12(right)), zr);
#pragma GCC unroll 16
      for (int j = 0; j < W; ++j) {
        const __m256i r = _mm256_permutevar8x32_epi32(rr, _mm256_set1_epi32(j));
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) acc[j][v] = _mm256_add_epi32(acc[j][v], _mm256_madd_epi16(l[v], r));
      }
    }
    left += 2 * H;
    right += 2 * W;
  }
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j)
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) AddOut(out + j * out_stride + 8 * v, acc[j][v]);
}

// The largest tile, 16 left lines by 6 right lines, in twelve named
// accumulators. The 6 right pairs of a step are widened once and stored; each
// is then broadcast from memory, which costs a load instead of a shuffle.
void Avx16x6(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
             std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  const __m256i zl = _mm256_set1_epi16(static_cast<short>(c.left_zero));
  const __m256i zr = _mm256_set1_epi16(static_cast<short>(c.right_zero));
  __m256i a00, a01, a10, a11, a20, a21, a30, a31, a40, a41, a50, a51;
  if (bias) {
    a00 = a01 = _mm256_set1_epi32(bias[0]);
    a10 = a11 = _mm256_set1_epi32(bias[1]);
    a20 = a21 = _mm256_set1_epi32(bias[2]);
    a30 = a31 = _mm256_set1_epi32(bias[3]);
    a40 = a41 = _mm256_set1_epi32(bias[4]);
    a50 = a51 = _mm256_set1_epi32(bias[5]);
  } else {
    a00 = a01 = a10 = a11 = a20 = a21 = a30 = a31 = a40 = a41 = a50 = a51 = _mm256_setzero_si256();
  }
  alignas(32) std::int32_t pairs[8];
  const std::int64_t steps = (d + 1) / 2;
  for (std::int64_t t = 0; t < steps; ++t) {
    const __m256i l0 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(left)), zl);
    const __m256i l1 = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(left + 16)), zl);
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs), _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load12(right)), zr));
    __m256i r = _mm256_set1_epi32(pairs[0]);
    a00 = _mm256_add_epi32(a00, _mm256_madd_epi16(l0, r));
    a01 = _mm256_add_epi32(a01, _mm256_madd_epi16(l1, r));
    r = _mm256_set1_epi32(pairs[1]);
    a10 = _mm256_add_epi32(a10, _mm256_madd_epi16(l0, r));
    a11 = _mm256_add_epi32(a11, _mm256_madd_epi16(l1, r));
    r = _mm256_set1_epi32(pairs[2]);
    a20 = _mm256_add_epi32(a20, _mm256_madd_epi16(l0, r));
    a21 = _mm256_add_epi32(a21, _mm256_madd_epi16(l1, r));
    r = _mm256_set1_epi32(pairs[3]);
    a30 = _mm256_add_epi32(a30, _mm256_madd_epi16(l0, r));
    a31 = _mm256_add_epi32(a31, _mm256_madd_epi16(l1, r));
    r = _mm256_set1_epi32(pairs[4]);
    a40 = _mm256_add_epi32(a40, _mm256_madd_epi16(l0, r));
    a41 = _mm256_add_epi32(a41, _mm256_madd_epi16(l1, r));
    r = _mm256_set1_epi32(pairs[5]);
    a50 = _mm256_add_epi32(a50, _mm256_madd_epi16(l0, r));
    a51 = _mm256_add_epi32(a51, _mm256_madd_epi16(l1, r));
    left += 32;
    right += 12;
  }
  const auto put = [&](int j, __m256i lo, __m256i hi) {
    AddOut(out + j * out_stride, lo);
    AddOut(out + j * out_stride + 8, hi);
  };
  put(0, a00, a01);
  put(1, a10, a11);
  put(2, a20, a21);
  put(3, a30, a31);
  put(4, a40, a41);
  put(5, a50, a51);
}

// One left line against 6 right lines: the lanes are the right rows.
void Avx1x6(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  const __m256i zr = _mm256_set1_epi16(static_cast<short>(c.right_zero));
  __m256i acc = _mm256_setzero_si256();
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t = 0; t < pairs; ++t) {
    const __m256i r = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load12(right + 12 * t)), zr);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(r, BroadcastPair(left + 2 * t, c.left_zero)));
  }
  alignas(32) std::uint32_t a[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), acc);
  for (int j = 0; j < 6; ++j) {
    const std::uint32_t b = bias ? static_cast<std::uint32_t>(bias[j]) : 0u;
    out[j * out_stride] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[j * out_stride]) + b + a[j]);
  }
}

// One line against one line, eight pairs per step.
void Avx1x1(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t, const KernelContext& c) {
  const __m256i zl = _mm256_set1_epi16(static_cast<short>(c.left_zero));
  const __m256i zr = _mm256_set1_epi16(static_cast<short>(c.right_zero));
  const std::int64_t bytes = 2 * ((d + 1) / 2);
  __m256i acc = _mm256_setzero_si256();
  std::int64_t k = 0;
  for (; k + 16 <= bytes; k += 16) {
    const __m256i l = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(left + k)), zl);
    const __m256i r = _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(right + k)), zr);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(l, r));
  }
  alignas(32) std::uint32_t a[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), acc);
  std::uint32_t s = bias ? static_cast<std::uint32_t>(*bias) : 0u;
  for (std::uint32_t v : a) s += v;
  for (; k < bytes; ++k) s += static_cast<std::uint32_t>((left[k] - c.left_zero) * (right[k] - c.right_zero));
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(*out) + s);
}

const LinQuantU8Kernels kAvx = {{
    {Avx16x6, AvxKernel<16, 1>},
    {AvxKernel<8, 6>, AvxKernel<8, 1>},
    {Avx1x6, Avx1x1},
}};

}  // namespace

const LinQuantU8Kernels& LinQuantU8KernelsAvx2() { return kAvx; }

}  // namespace nnalgebra::internal
