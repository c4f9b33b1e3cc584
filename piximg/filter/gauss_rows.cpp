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

void GaussSumRowReal32Sse(float* out, const float* const* rows, const float* taps, int count,
                          std::int64_t n) {
  std::int64_t i = 0;
  // 16 samples in four registers, so that the additions of one tap overlap.
  for (; i + 16 <= n; i += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j < count; ++j) {
      const __m128 t = _mm_set1_ps(taps[j]);
      const float* r = rows[j] + i;
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(r), t));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(r + 4), t));
      a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(r + 8), t));
      a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(r + 12), t));
    }
    _mm_storeu_ps(out + i, a0);
    _mm_storeu_ps(out + i + 4, a1);
    _mm_storeu_ps(out + i + 8, a2);
    _mm_storeu_ps(out + i + 12, a3);
  }
  for (; i + 4 <= n; i += 4) {
    __m128 a = _mm_setzero_ps();
    for (int j = 0; j < count; ++j)
      a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(rows[j] + i), _mm_set1_ps(taps[j])));
    _mm_storeu_ps(out + i, a);
  }
  for (; i < n; ++i) {
    float s = 0.0f;
    for (int j = 0; j < count; ++j) s = s + rows[j][i] * taps[j];
    out[i] = s;
  }
}

void GaussSumRowReal64(double* out, const double* const* rows, const double* taps, int count,
                       std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128d a[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (int j = 0; j < count; ++j) {
      const __m128d t = _mm_set1_pd(taps[j]);
      const double* r = rows[j] + i;
      for (int k = 0; k < 4; ++k) a[k] = _mm_add_pd(a[k], _mm_mul_pd(_mm_loadu_pd(r + 2 * k), t));
    }
    for (int k = 0; k < 4; ++k) _mm_storeu_pd(out + i + 2 * k, a[k]);
  }
  for (; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < count; ++j) s = s + rows[j][i] * taps[j];
    out[i] = s;
  }
}

namespace {

constexpr GaussRowKernels kSse = {GaussCompleteRowU8Sse, GaussCompleteRowU16Sse, GaussSumRowU8Sse,
                                  GaussSumRowU16Sse, GaussSumRowReal32Sse};
constexpr GaussRowKernels kAvx2 = {GaussCompleteRowU8Avx2, GaussCompleteRowU16Avx2,
                                   GaussSumRowU8Avx2, GaussSumRowU16Avx2, GaussSumRowReal32Avx2};

}  // namespace

const GaussRowKernels& GaussRows() { return piximg_internal::ForThisCpu(kSse, kAvx2); }
