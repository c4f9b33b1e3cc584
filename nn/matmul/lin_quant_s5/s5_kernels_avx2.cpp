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

// 16 left lines by 8 right lines, the largest tile, in eight named accumulators.
void Avx16x8(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
             std::int32_t* out, std::int64_t out_stride, const KernelContext&) {
  if (bias)
    for (int j = 0; j < 8; ++j) AddBias(out + j * out_stride, bias[j], 16);
  const auto pattern = [](int j) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairPatterns[j])); };
  const __m256i p0 = pattern(0), p1 = pattern(1), p2 = pattern(2), p3 = pattern(3);
  const __m256i p4 = pattern(4), p5 = pattern(5), p6 = pattern(6), p7 = pattern(7);
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t0 = 0; t0 < pairs; t0 += kRunPairs) {
    const std::int64_t t1 = t0 + kRunPairs < pairs ? t0 + kRunPairs : pairs;
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    const std::int8_t* l = left + 32 * t0;
    const std::int8_t* r = right + 16 * t0;
    for (std::int64_t t = t0; t < t1; ++t, l += 32, r += 16) {
      const __m256i lv = Load32(l);
      const __m256i rv = _mm256_broadcastsi128_si256(Load16(r));
      a0 = _mm256_add_epi16(a0, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p0)));
      a1 = _mm256_add_epi16(a1, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p1)));
      a2 = _mm256_add_epi16(a2, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p2)));
      a3 = _mm256_add_epi16(a3, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p3)));
      a4 = _mm256_add_epi16(a4, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p4)));
      a5 = _mm256_add_epi16(a5, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p5)));
      a6 = _mm256_add_epi16(a6, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p6)));
      a7 = _mm256_add_epi16(a7, _mm256_maddubs_epi16(lv, _mm256_shuffle_epi8(rv, p7)));
    }
    Widen16(out, a0);
    Widen16(out + out_stride, a1);
    Widen16(out + 2 * out_stride, a2);
    Widen16(out + 3 * out_stride, a3);
    Widen16(out + 4 * out_stride, a4);
    Widen16(out + 5 * out_stride, a5);
    Widen16(out + 6 * out_stride, a6);
    Widen16(out + 7 * out_stride, a7);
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
