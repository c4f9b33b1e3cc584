// 128-bit row kernels of the integer Gaussian filter, and the one-sample
// formulas that finish every row.

#include "piximg/filter/gauss_rows.h"

#include <immintrin.h>

#include "piximg/internal/kernel_table.h"

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The last samples of a row, one by one.
void CompleteTailU8(std::uint8_t* out, const std::uint8_t* const* rows, const std::uint16_t* taps,
                    int count, std::int64_t from, std::int64_t n) {
  for (std::int64_t i = from; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += static_cast<std::uint32_t>(taps[j]) * rows[j][i];
    out[i] = static_cast<std::uint8_t>((s + 128) >> 8);
  }
}

void CompleteTailU16(std::uint16_t* out, const std::uint16_t* const* rows,
                     const std::uint32_t* taps, int count, std::int64_t from, std::int64_t n) {
  for (std::int64_t i = from; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += taps[j] * rows[j][i];
    out[i] = static_cast<std::uint16_t>((s + 32768u) >> 16);
  }
}

// 16 bytes of each row, weighted and summed in two vectors of 16-bit sums.
inline void SumBytes16(__m128i& lo, __m128i& hi, const std::uint8_t* const* rows,
                       const std::uint16_t* taps, int count, bool mirrored, std::int64_t i) {
  const __m128i zero = _mm_setzero_si128();
  lo = hi = zero;
  int j = 0;
  if (mirrored) {
    // Mirrored taps besides the centre are at most 127: a pair of bytes times
    // one of them stays within 16 bits.
    for (; j < count / 2; ++j) {
      const __m128i a = Load(rows[j] + i), b = Load(rows[count - 1 - j] + i);
      const __m128i t = _mm_set1_epi16(static_cast<short>(taps[j]));
      const __m128i pl = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i ph = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      lo = _mm_add_epi16(lo, _mm_mullo_epi16(pl, t));
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(ph, t));
    }
    if (count % 2 == 0) return;
    j = count / 2;
    const __m128i a = Load(rows[j] + i);
    const __m128i t = _mm_set1_epi16(static_cast<short>(taps[j]));
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), t));
    hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), t));
    return;
  }
  for (; j < count; ++j) {
    const __m128i a = Load(rows[j] + i);
    const __m128i t = _mm_set1_epi16(static_cast<short>(taps[j]));
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), t));
    hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), t));
  }
}

// 8 samples of 16 bits of each row, weighted and summed in two vectors of
// 32-bit sums (the 32-bit products from the low and high product halves).
inline void SumWords8(__m128i& lo, __m128i& hi, const std::uint16_t* const* rows,
                      const std::uint32_t* taps, int count, std::int64_t i) {
  lo = hi = _mm_setzero_si128();
  for (int j = 0; j < count; ++j) {
    const __m128i a = Load(rows[j] + i);
    const __m128i t = _mm_set1_epi16(static_cast<short>(taps[j]));
    const __m128i pl = _mm_mullo_epi16(a, t), ph = _mm_mulhi_epu16(a, t);
    lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(pl, ph));
    hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(pl, ph));
  }
}

}  // namespace

void GaussCompleteRowU8Sse(std::uint8_t* out, const std::uint8_t* const* rows,
                           const std::uint16_t* taps, int count, bool mirrored, std::int64_t n) {
  const __m128i round = _mm_set1_epi16(128);
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i lo, hi;
    SumBytes16(lo, hi, rows, taps, count, mirrored, i);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, round), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, round), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  CompleteTailU8(out, rows, taps, count, i, n);
}

void GaussCompleteRowU16Sse(std::uint16_t* out, const std::uint16_t* const* rows,
                            const std::uint32_t* taps, int count, bool, std::int64_t n) {
  const __m128i round = _mm_set1_epi32(32768);
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i lo, hi;
    SumWords8(lo, hi, rows, taps, count, i);
    lo = _mm_srli_epi32(_mm_add_epi32(lo, round), 16);
    hi = _mm_srli_epi32(_mm_add_epi32(hi, round), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi32(lo, hi));
  }
  CompleteTailU16(out, rows, taps, count, i, n);
}

void GaussSumRowU8Sse(std::uint16_t* acc, const std::uint8_t* const* rows,
                      const std::uint16_t* taps, int count, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i lo, hi;
    SumBytes16(lo, hi, rows, taps, count, false, i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 8), hi);
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += static_cast<std::uint32_t>(taps[j]) * rows[j][i];
    acc[i] = static_cast<std::uint16_t>(s);
  }
}

void GaussSumRowU16Sse(std::uint32_t* acc, const std::uint16_t* const* rows,
                       const std::uint32_t* taps, int count, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i lo, hi;
    SumWords8(lo, hi, rows, taps, count, i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 4), hi);
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += taps[j] * rows[j][i];
    acc[i] = s;
  }
}

namespace {

constexpr GaussRowKernels kSse = {GaussCompleteRowU8Sse, GaussCompleteRowU16Sse, GaussSumRowU8Sse,
                                  GaussSumRowU16Sse};
constexpr GaussRowKernels kAvx2 = {GaussCompleteRowU8Avx2, GaussCompleteRowU16Avx2,
                                   GaussSumRowU8Avx2, GaussSumRowU16Avx2};

}  // namespace

const GaussRowKernels& GaussRows() { return piximg_internal::ForThisCpu(kSse, kAvx2); }
