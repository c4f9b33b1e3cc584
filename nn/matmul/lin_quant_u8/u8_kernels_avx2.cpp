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

// The largest tile, 16 left lines by 6 right lines. Its loop is written in
// assembly: twelve accumulators, two left vectors, a broadcast and a product
// take all sixteen vector registers, and the compiler's allocation spills
// accumulators at every step. Each step widens the 6 right pairs, subtracts
// the zero point and stores them, then broadcasts each from memory (a load,
// not a shuffle). Arithmetic as the plain loops: 16-bit differences,
// pairwise multiply-add into 32-bit lanes, wrapping sums.
void Avx16x6(const std::uint8_t* left, const std::uint8_t* right, std::int64_t d, const std::int32_t* bias,
             std::int32_t* out, std::int64_t out_stride, const KernelContext& c) {
  alignas(32) std::int16_t zeros[2][16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(zeros[0]), _mm256_set1_epi16(static_cast<short>(c.left_zero)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(zeros[1]), _mm256_set1_epi16(static_cast<short>(c.right_zero)));
  alignas(32) std::int32_t acc[12][8];
  for (int j = 0; j < 6; ++j) {
    const __m256i b = _mm256_set1_epi32(bias ? bias[j] : 0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(acc[2 * j]), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(acc[2 * j + 1]), b);
  }
  alignas(32) std::int32_t pairs[8];
  std::int64_t steps = (d + 1) / 2;
  if (steps > 0) {
#define QZ_U8_STEP(offset, lo, hi)                                             \
  "vpbroadcastd " #offset "(%[pairs]), %%ymm14\n\t"                            \
  "vpmaddwd %%ymm14, %%ymm12, %%ymm15\n\t"                                     \
  "vpaddd %%ymm15, %%ymm" #lo ", %%ymm" #lo "\n\t"                             \
  "vpmaddwd %%ymm14, %%ymm13, %%ymm15\n\t"                                     \
  "vpaddd %%ymm15, %%ymm" #hi ", %%ymm" #hi "\n\t"
    __asm__ volatile(
        "vmovdqa 0(%[acc]), %%ymm0\n\t"
        "vmovdqa 32(%[acc]), %%ymm1\n\t"
        "vmovdqa 64(%[acc]), %%ymm2\n\t"
        "vmovdqa 96(%[acc]), %%ymm3\n\t"
        "vmovdqa 128(%[acc]), %%ymm4\n\t"
        "vmovdqa 160(%[acc]), %%ymm5\n\t"
        "vmovdqa 192(%[acc]), %%ymm6\n\t"
        "vmovdqa 224(%[acc]), %%ymm7\n\t"
        "vmovdqa 256(%[acc]), %%ymm8\n\t"
        "vmovdqa 288(%[acc]), %%ymm9\n\t"
        "vmovdqa 320(%[acc]), %%ymm10\n\t"
        "vmovdqa 352(%[acc]), %%ymm11\n\t"
        "1:\n\t"
        "vmovq (%[right]), %%xmm14\n\t"
        "vpinsrd $2, 8(%[right]), %%xmm14, %%xmm14\n\t"
        "vpmovzxbw %%xmm14, %%ymm14\n\t"
        "vpsubw 32(%[zeros]), %%ymm14, %%ymm14\n\t"
        "vmovdqa %%ymm14, (%[pairs])\n\t"
        "vpmovzxbw (%[left]), %%ymm12\n\t"
        "vpmovzxbw 16(%[left]), %%ymm13\n\t"
        "vpsubw (%[zeros]), %%ymm12, %%ymm12\n\t"
        "vpsubw (%[zeros]), %%ymm13, %%ymm13\n\t"
        QZ_U8_STEP(0, 0, 1) QZ_U8_STEP(4, 2, 3) QZ_U8_STEP(8, 4, 5)
        QZ_U8_STEP(12, 6, 7) QZ_U8_STEP(16, 8, 9) QZ_U8_STEP(20, 10, 11)
        "add $32, %[left]\n\t"
        "add $12, %[right]\n\t"
        "dec %[steps]\n\t"
        "jnz 1b\n\t"
        "vmovdqa %%ymm0, 0(%[acc])\n\t"
        "vmovdqa %%ymm1, 32(%[acc])\n\t"
        "vmovdqa %%ymm2, 64(%[acc])\n\t"
        "vmovdqa %%ymm3, 96(%[acc])\n\t"
        "vmovdqa %%ymm4, 128(%[acc])\n\t"
        "vmovdqa %%ymm5, 160(%[acc])\n\t"
        "vmovdqa %%ymm6, 192(%[acc])\n\t"
        "vmovdqa %%ymm7, 224(%[acc])\n\t"
        "vmovdqa %%ymm8, 256(%[acc])\n\t"
        "vmovdqa %%ymm9, 288(%[acc])\n\t"
        "vmovdqa %%ymm10, 320(%[acc])\n\t"
        "vmovdqa %%ymm11, 352(%[acc])\n\t"
        : [left] "+r"(left), [right] "+r"(right), [steps] "+r"(steps)
        : [acc] "r"(acc), [zeros] "r"(zeros), [pairs] "r"(pairs)
        : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
#undef QZ_U8_STEP
  }
  for (int j = 0; j < 6; ++j) {
    AddOut(out + j * out_stride, _mm256_load_si256(reinterpret_cast<const __m256i*>(acc[2 * j])));
    AddOut(out + j * out_stride + 8, _mm256_load_si256(reinterpret_cast<const __m256i*>(acc[2 * j + 1])));
  }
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
