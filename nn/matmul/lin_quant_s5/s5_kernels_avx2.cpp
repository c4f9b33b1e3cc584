// LinQuantS5 kernels of the 256-bit flavour: as the 128-bit ones, on 16 left
// lines per vector; 16-bit partial sums are widened every 48 pairs
// (48 x 508 < 32768).

#include <immintrin.h>

#include "nn/matmul/internal/kernels.h"

namespace nnalgebra::internal {
namespace {

constexpr std::int64_t kRunPairs = 48;

// Pattern j copies the code pair of right line j into every 16-bit lane of
// both 128-bit halves.
alignas(32) constexpr std::uint8_t kPairPatterns[8][32] = {
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
    {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3},
    {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5},
    {6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7},
    {8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9},
    {10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11,
     10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11},
    {12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13,
     12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13},
    {14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15,
     14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15},
};

inline __m128i Load16(const std::int8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m256i Load32(const std::int8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

inline std::int16_t Pair(const std::int8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(p[0]) | (static_cast<std::uint8_t>(p[1]) << 8));
}

// Adds 16 signed 16-bit lanes to 16 consecutive int32 (with wrap-around).
inline void Widen16(std::int32_t* o, __m256i v) {
  __m256i* p0 = reinterpret_cast<__m256i*>(o);
  __m256i* p1 = reinterpret_cast<__m256i*>(o + 8);
  _mm256_storeu_si256(p0, _mm256_add_epi32(_mm256_loadu_si256(p0), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v))));
  _mm256_storeu_si256(p1, _mm256_add_epi32(_mm256_loadu_si256(p1), _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1))));
}

inline void Widen8(std::int32_t* o, __m128i v) {
  __m256i* p = reinterpret_cast<__m256i*>(o);
  _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), _mm256_cvtepi16_epi32(v)));
}

inline void AddBias(std::int32_t* o, std::int32_t b, int n) {
  for (int i = 0; i < n; ++i) o[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(o[i]) + static_cast<std::uint32_t>(b));
}

// 16 left lines by 8 right lines, the largest tile. The loop of one run is
// written in assembly so that the eight 16-bit accumulators stay in registers
// (the compiler's allocation spills them). Per pair step: the 16 left pairs
// (unsigned bytes) against each right line's pair, broadcast to every 16-bit
// lane by its byte-shuffle pattern (read from the constant table),
// multiplied and added pairwise, then added with 16-bit wrap-around.
void Avx16x8(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
             std::int32_t* out, std::int64_t out_stride, const KernelContext&) {
  if (bias)
    for (int j = 0; j < 8; ++j) AddBias(out + j * out_stride, bias[j], 16);
  alignas(32) std::int16_t acc[8][16];
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t0 = 0; t0 < pairs; t0 += kRunPairs) {
    std::int64_t steps = (t0 + kRunPairs < pairs ? t0 + kRunPairs : pairs) - t0;
    const std::int8_t* l = left + 32 * t0;
    const std::int8_t* r = right + 16 * t0;
#define QZ_S5_STEP(j)                                                          \
  "vpshufb " #j "*32(%[patterns]), %%ymm9, %%ymm10\n\t"                        \
  "vpmaddubsw %%ymm10, %%ymm8, %%ymm10\n\t"                                    \
  "vpaddw %%ymm10, %%ymm" #j ", %%ymm" #j "\n\t"
    __asm__ volatile(
        "vpxor %%xmm0, %%xmm0, %%xmm0\n\t"
        "vpxor %%xmm1, %%xmm1, %%xmm1\n\t"
        "vpxor %%xmm2, %%xmm2, %%xmm2\n\t"
        "vpxor %%xmm3, %%xmm3, %%xmm3\n\t"
        "vpxor %%xmm4, %%xmm4, %%xmm4\n\t"
        "vpxor %%xmm5, %%xmm5, %%xmm5\n\t"
        "vpxor %%xmm6, %%xmm6, %%xmm6\n\t"
        "vpxor %%xmm7, %%xmm7, %%xmm7\n\t"
        "1:\n\t"
        "vmovdqu (%[left]), %%ymm8\n\t"
        "vbroadcasti128 (%[right]), %%ymm9\n\t"
        QZ_S5_STEP(0) QZ_S5_STEP(1) QZ_S5_STEP(2) QZ_S5_STEP(3)
        QZ_S5_STEP(4) QZ_S5_STEP(5) QZ_S5_STEP(6) QZ_S5_STEP(7)
        "add $32, %[left]\n\t"
        "add $16, %[right]\n\t"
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
        : [left] "+r"(l), [right] "+r"(r), [steps] "+r"(steps)
        : [acc] "r"(acc), [patterns] "r"(kPairPatterns)
        : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10");
#undef QZ_S5_STEP
    for (int j = 0; j < 8; ++j)
      Widen16(out + j * out_stride, _mm256_load_si256(reinterpret_cast<const __m256i*>(acc[j])));
  }
}

void Avx16x1(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
             std::int32_t* out, std::int64_t, const KernelContext&) {
  if (bias) AddBias(out, *bias, 16);
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t0 = 0; t0 < pairs; t0 += kRunPairs) {
    const std::int64_t t1 = t0 + kRunPairs < pairs ? t0 + kRunPairs : pairs;
    __m256i acc = _mm256_setzero_si256();
    for (std::int64_t t = t0; t < t1; ++t)
      acc = _mm256_add_epi16(acc, _mm256_maddubs_epi16(Load32(left + 32 * t), _mm256_set1_epi16(Pair(right + 2 * t))));
    Widen16(out, acc);
  }
}

// One left line against 8 right lines: the lanes are the right rows.
void Avx1x8(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t out_stride, const KernelContext&) {
  alignas(32) std::int32_t sums[8] = {};
  if (bias)
    for (int j = 0; j < 8; ++j) sums[j] = bias[j];
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t0 = 0; t0 < pairs; t0 += kRunPairs) {
    const std::int64_t t1 = t0 + kRunPairs < pairs ? t0 + kRunPairs : pairs;
    __m128i acc = _mm_setzero_si128();
    for (std::int64_t t = t0; t < t1; ++t)
      acc = _mm_add_epi16(acc, _mm_maddubs_epi16(_mm_set1_epi16(Pair(left + 2 * t)), Load16(right + 16 * t)));
    Widen8(sums, acc);
  }
  for (int j = 0; j < 8; ++j)
    out[j * out_stride] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[j * out_stride]) +
                                                    static_cast<std::uint32_t>(sums[j]));
}

// One line against one line: 32 codes per step, widened at once.
void Avx1x1(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t, const KernelContext&) {
  const std::int64_t bytes = 2 * ((d + 1) / 2);
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  std::int64_t k = 0;
  for (; k + 32 <= bytes; k += 32)
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_maddubs_epi16(Load32(left + k), Load32(right + k)), ones));
  alignas(32) std::uint32_t a[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), acc);
  std::uint32_t s = bias ? static_cast<std::uint32_t>(*bias) : 0u;
  for (std::uint32_t v : a) s += v;
  for (; k < bytes; ++k) s += static_cast<std::uint32_t>(static_cast<std::uint8_t>(left[k]) * right[k]);
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(*out) + s);
}

const LinQuantS5Kernels kAvx = {{
    {Avx16x8, Avx16x1},
    {Avx1x8, Avx1x1},
    {nullptr, nullptr},
}};

}  // namespace

const LinQuantS5Kernels& LinQuantS5KernelsAvx2() { return kAvx; }

}  // namespace nnalgebra::internal
