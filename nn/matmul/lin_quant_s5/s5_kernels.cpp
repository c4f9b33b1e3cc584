// LinQuantS5 kernels of the plain and 128-bit flavours. They add the products
// of one depth block, sum over k of left x right, into 32-bit accumulators;
// the left zero point is corrected by the caller through the right row sums.
//
// Plain flavour: signed codes, pair-interleaved panels, single rows read as
// they are (exactly d codes). 128-bit flavour: the left bytes hold code + hL
// (unsigned, 0..2hL), so that the unsigned-by-signed byte multiply-add forms
// two products at once; 16-bit partial sums are widened every 56 pairs, which
// the pairing bound hL x hR <= 127 keeps exact (56 x 508 < 32768).

#include <immintrin.h>

#include "nn/matmul/internal/kernels.h"

namespace nnalgebra::internal {
namespace {

// Code of line i at depth k of a pair-interleaved panel of `lines` lines; a
// single row (one line) reads as a plain row.
template <int Lines>
inline int CodeAt(const std::int8_t* p, std::int64_t k, int i) {
  if constexpr (Lines == 1) return p[k];
  return p[2 * Lines * (k >> 1) + 2 * i + (k & 1)];
}

template <int H, int W>
void PlainKernel(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
                 std::int32_t* out, std::int64_t out_stride, const KernelContext&) {
  std::uint32_t acc[W][H];
  for (int j = 0; j < W; ++j)
    for (int i = 0; i < H; ++i) acc[j][i] = bias ? static_cast<std::uint32_t>(bias[j]) : 0u;
  for (std::int64_t k = 0; k < d; ++k)
    for (int j = 0; j < W; ++j) {
      const int r = CodeAt<W>(right, k, j);
      for (int i = 0; i < H; ++i) acc[j][i] += static_cast<std::uint32_t>(CodeAt<H>(left, k, i) * r);
    }
  for (int j = 0; j < W; ++j)
    for (int i = 0; i < H; ++i) {
      std::int32_t* o = out + j * out_stride + i;
      *o = static_cast<std::int32_t>(static_cast<std::uint32_t>(*o) + acc[j][i]);
    }
}

constexpr std::int64_t kRunPairs = 56;

// Byte-shuffle patterns: pattern j copies bytes 2j and 2j + 1 (the code pair
// of right line j) into every 16-bit lane. Constant tables, so every thread
// sees them fully built.
alignas(16) constexpr std::uint8_t kPairPatterns[8][16] = {
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
    {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3},
    {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5},
    {6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7},
    {8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9},
    {10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11},
    {12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13},
    {14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15},
};

inline __m128i Load(const std::int8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i BroadcastPair(const std::int8_t* p) {
  return _mm_set1_epi16(static_cast<short>(static_cast<std::uint8_t>(p[0]) | (static_cast<std::uint8_t>(p[1]) << 8)));
}

// Adds 8 signed 16-bit lanes to 8 consecutive int32 (with wrap-around).
inline void Widen(std::int32_t* o, __m128i v) {
  __m128i* p0 = reinterpret_cast<__m128i*>(o);
  __m128i* p1 = reinterpret_cast<__m128i*>(o + 4);
  _mm_storeu_si128(p0, _mm_add_epi32(_mm_loadu_si128(p0), _mm_cvtepi16_epi32(v)));
  _mm_storeu_si128(p1, _mm_add_epi32(_mm_loadu_si128(p1), _mm_cvtepi16_epi32(_mm_srli_si128(v, 8))));
}

inline void AddBias(std::int32_t* o, std::int32_t b, int n) {
  for (int i = 0; i < n; ++i) o[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(o[i]) + static_cast<std::uint32_t>(b));
}

// 8 left lines by 8 right lines (W = 8) or by one right row (W = 1).
template <int W>
void Sse8xW(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t out_stride, const KernelContext&) {
  if (bias)
    for (int j = 0; j < W; ++j) AddBias(out + j * out_stride, bias[j], 8);
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t0 = 0; t0 < pairs; t0 += kRunPairs) {
    const std::int64_t t1 = t0 + kRunPairs < pairs ? t0 + kRunPairs : pairs;
    __m128i acc[W];
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) acc[j] = _mm_setzero_si128();
    for (std::int64_t t = t0; t < t1; ++t) {
      const __m128i l = Load(left + 16 * t);
      if constexpr (W == 1) {
        acc[0] = _mm_add_epi16(acc[0], _mm_maddubs_epi16(l, BroadcastPair(right + 2 * t)));
      } else {
        const __m128i r = Load(right + 16 * t);
#pragma GCC unroll 8
        for (int j = 0; j < W; ++j) {
          const __m128i rj = _mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairPatterns[j])));
          acc[j] = _mm_add_epi16(acc[j], _mm_maddubs_epi16(l, rj));
        }
      }
    }
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) Widen(out + j * out_stride, acc[j]);
  }
}

// One left line against 8 right lines: the lanes are the right rows.
void Sse1x8(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t out_stride, const KernelContext&) {
  alignas(16) std::int32_t sums[8] = {};
  if (bias)
    for (int j = 0; j < 8; ++j) sums[j] = bias[j];
  const std::int64_t pairs = (d + 1) / 2;
  for (std::int64_t t0 = 0; t0 < pairs; t0 += kRunPairs) {
    const std::int64_t t1 = t0 + kRunPairs < pairs ? t0 + kRunPairs : pairs;
    __m128i acc = _mm_setzero_si128();
    for (std::int64_t t = t0; t < t1; ++t)
      acc = _mm_add_epi16(acc, _mm_maddubs_epi16(BroadcastPair(left + 2 * t), Load(right + 16 * t)));
    Widen(sums, acc);
  }
  for (int j = 0; j < 8; ++j)
    out[j * out_stride] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[j * out_stride]) +
                                                    static_cast<std::uint32_t>(sums[j]));
}

// One line against one line: 16 codes per step, widened at once.
void Sse1x1(const std::int8_t* left, const std::int8_t* right, std::int64_t d, const std::int32_t* bias,
            std::int32_t* out, std::int64_t, const KernelContext&) {
  const std::int64_t bytes = 2 * ((d + 1) / 2);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc = _mm_setzero_si128();
  std::int64_t k = 0;
  for (; k + 16 <= bytes; k += 16)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_maddubs_epi16(Load(left + k), Load(right + k)), ones));
  alignas(16) std::uint32_t a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), acc);
  std::uint32_t s = (bias ? static_cast<std::uint32_t>(*bias) : 0u) + a[0] + a[1] + a[2] + a[3];
  for (; k < bytes; ++k) s += static_cast<std::uint32_t>(static_cast<std::uint8_t>(left[k]) * right[k]);
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(*out) + s);
}

const LinQuantS5Kernels kPlain = {{
    {PlainKernel<12, 4>, PlainKernel<12, 1>},
    {PlainKernel<1, 4>, PlainKernel<1, 1>},
    {nullptr, nullptr},
}};

const LinQuantS5Kernels kSse = {{
    {Sse8xW<8>, Sse8xW<1>},
    {Sse1x8, Sse1x1},
    {nullptr, nullptr},
}};

}  // namespace

const LinQuantS5Kernels& LinQuantS5KernelsOf(int simd) {
  if (simd == 0) return kPlain;
  if (simd == 1) return kSse;
  return LinQuantS5KernelsAvx2();
}

}  // namespace nnalgebra::internal
