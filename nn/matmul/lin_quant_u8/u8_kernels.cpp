// LinQuantU8 kernels of the plain and 128-bit flavours. Panels hold pairs of
// depth steps: byte 2 x c x t + 2 x i (+1) is line i at depths 2t (and 2t+1)
// for a panel of c lines. Zero points are subtracted from every code, so each
// pair sum is exact (within +-130050) and the 32-bit sums wrap identically in
// every flavour.

#include <immintrin.h>

#include <cstring>

#include "nn/matmul/internal/kernels.h"

namespace nnalgebra::internal {
namespace {

template <int H, int W>
void PlainKernel(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
                 std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  std::uint32_t acc[W][H];
  for (int j = 0; j < W; ++j)
    for (int i = 0; i < H; ++i) acc[j][i] = bias ? static_cast<std::uint32_t>(bias[j]) : 0u;
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t = 0; t < pairs; ++t) {
    const std::uint8_t* l = left + 2 * H * t;
    const std::uint8_t* r = right + 2 * W * t;
    for (int j = 0; j < W; ++j) {
      const int r0 = r[2 * j] - c.right_zero;
      const int r1 = r[2 * j + 1] - c.right_zero;
      for (int i = 0; i < H; ++i)
        acc[j][i] += static_cast<std::uint32_t>((l[2 * i] - c.left_zero) * r0 + (l[2 * i + 1] - c.left_zero) * r1);
    }
  }
  for (int j = 0; j < W; ++j)
    for (int i = 0; i < H; ++i) {
      std::int32_t* o = out + j * out_stride + i;
      *o = static_cast<std::int32_t>(static_cast<std::uint32_t>(*o) + acc[j][i]);
    }
}

inline __m128i Load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Pair of zero-corrected codes as two 16-bit halves of every 32-bit lane.
inline __m128i BroadcastPair(const std::uint8_t* p, int zero) {
  const std::uint32_t lo = static_cast<std::uint16_t>(p[0] - zero);
  const std::uint32_t hi = static_cast<std::uint16_t>(p[1] - zero);
  return _mm_set1_epi32(static_cast<int>(lo | (hi << 16)));
}

inline void AddOut(std::int32_t* o, __m128i v) {
  __m128i* p = reinterpret_cast<__m128i*>(o);
  _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), v));
}

// H left lines (4 per vector) by W right lines (4, or 1 for a single row).
template <int H, int W>
void SseKernel(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
               std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  constexpr int V = H / 4;
  const __m128i zl = _mm_set1_epi16(static_cast<short>(c.left_zero));
  const __m128i zr = _mm_set1_epi16(static_cast<short>(c.right_zero));
  __m128i acc[W][V];
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j) {
    const __m128i b = _mm_set1_epi32(bias ? bias[j] : 0);
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) acc[j][v] = b;
  }
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t = 0; t < pairs; ++t) {
    __m128i l[V];
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) l[v] = _mm_sub_epi16(_mm_cvtepu8_epi16(Load8(left + 8 * v)), zl);
    if constexpr (W == 1) {
      const __m128i r = BroadcastPair(right, c.right_zero);
#pragma GCC unroll 16
      for (int v = 0; v < V; ++v) acc[0][v] = _mm_add_epi32(acc[0][v], _mm_madd_epi16(l[v], r));
    } else {
      const __m128i rr = _mm_sub_epi16(_mm_cvtepu8_epi16(Load8(right)), zr);
      __m128i r[4];
      r[0] = _mm_shuffle_epi32(rr, 0x00);
      r[1] = _mm_shuffle_epi32(rr, 0x55);
      r[2] = _mm_shuffle_epi32(rr, 0xAA);
      r[3] = _mm_shuffle_epi32(rr, 0xFF);
#pragma GCC unroll 16
      for (int j = 0; j < W; ++j)
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) acc[j][v] = _mm_add_epi32(acc[j][v], _mm_madd_epi16(l[v], r[j]));
    }
    left += 2 * H;
    right += 2 * W;
  }
#pragma GCC unroll 16
  for (int j = 0; j < W; ++j)
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) AddOut(out + j * out_stride + 4 * v, acc[j][v]);
}

// One left line against 4 right lines: the lanes are the right rows.
void Sse1x4(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  const __m128i zr = _mm_set1_epi16(static_cast<short>(c.right_zero));
  __m128i acc = bias ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias)) : _mm_setzero_si128();
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t = 0; t < pairs; ++t) {
    const __m128i r = _mm_sub_epi16(_mm_cvtepu8_epi16(Load8(right + 8 * t)), zr);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(r, BroadcastPair(left + 2 * t, c.left_zero)));
  }
  alignas(16) std::int32_t a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), acc);
  for (int j = 0; j < 4; ++j)
    out[j * out_stride] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[j * out_stride]) +
                                                    static_cast<std::uint32_t>(a[j]));
}

// One line against one line, four pairs per step.
void Sse1x1(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t, const KernelContext& c) {
  const __m128i zl = _mm_set1_epi16(static_cast<short>(c.left_zero));
  const __m128i zr = _mm_set1_epi16(static_cast<short>(c.right_zero));
  const std::int64_t bytes = 2 * ((d + 1) / 2);
  __m128i acc = _mm_setzero_si128();
  std::int64_t k = 0;
  for (; k + 8 <= bytes; k += 8) {
    const __m128i l = _mm_sub_epi16(_mm_cvtepu8_epi16(Load8(left + k)), zl);
    const __m128i r = _mm_sub_epi16(_mm_cvtepu8_epi16(Load8(right + k)), zr);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(l, r));
  }
  alignas(16) std::uint32_t a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), acc);
  std::uint32_t s = (bias ? static_cast<std::uint32_t>(*bias) : 0u) + a[0] + a[1] + a[2] + a[3];
  for (; k < bytes; ++k) s += static_cast<std::uint32_t>((left[k] - c.left_zero) * (right[k] - c.right_zero));
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(*out) + s);
}

const LinQuantU8Kernels kPlain = {{
    {PlainKernel<12, 4>, PlainKernel<12, 1>},
    {PlainKernel<1, 4>, PlainKernel<1, 1>},
    {nullptr, nullptr},
}};

const LinQuantU8Kernels kSse = {{
    {SseKernel<12, 4>, SseKernel<12, 1>},
    {SseKernel<4, 4>, SseKernel<4, 1>},
    {Sse1x4, Sse1x1},
}};

}  // namespace

const LinQuantU8Kernels& LinQuantU8KernelsOf(int simd) {
  if (simd == 0) return kPlain;
  if (simd == 1) return kSse;
  return LinQuantU8KernelsAvx2();
}

}  // namespace nnalgebra::internal
