// 256-bit row kernels of the integer Gaussian filter: the 128-bit kernels'
// sums on twice the lanes, the same one-sample formulas for the rest.

#include <immintrin.h>

#include "piximg/filter/gauss_rows.h"

namespace {

inline __m256i Bytes16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 32 bytes of each row, weighted and summed in two vectors of 16-bit sums.
inline void SumBytes32(__m256i& lo, __m256i& hi, const std::uint8_t* const* rows,
                       const std::uint16_t* taps, int count, bool mirrored, std::int64_t i) {
  lo = hi = _mm256_setzero_si256();
  int j = 0;
  if (mirrored) {
    for (; j < count / 2; ++j) {
      const std::uint8_t* a = rows[j] + i;
      const std::uint8_t* b = rows[count - 1 - j] + i;
      const __m256i t = _mm256_set1_epi16(static_cast<short>(taps[j]));
      lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_add_epi16(Bytes16(a), Bytes16(b)), t));
      hi = _mm256_add_epi16(
          hi, _mm256_mullo_epi16(_mm256_add_epi16(Bytes16(a + 16), Bytes16(b + 16)), t));
    }
    if (count % 2 == 0) return;
    const __m256i t = _mm256_set1_epi16(static_cast<short>(taps[j]));
    lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(Bytes16(rows[j] + i), t));
    hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(Bytes16(rows[j] + i + 16), t));
    return;
  }
  for (; j < count; ++j) {
    const std::uint8_t* a = rows[j] + i;
    const __m256i t = _mm256_set1_epi16(static_cast<short>(taps[j]));
    lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(Bytes16(a), t));
    hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(Bytes16(a + 16), t));
  }
}

inline void SumWords16(__m256i& lo, __m256i& hi, const std::uint16_t* const* rows,
                       const std::uint32_t* taps, int count, std::int64_t i) {
  lo = hi = _mm256_setzero_si256();
  for (int j = 0; j < count; ++j) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[j] + i));
    const __m256i t = _mm256_set1_epi16(static_cast<short>(taps[j]));
    const __m256i pl = _mm256_mullo_epi16(a, t), ph = _mm256_mulhi_epu16(a, t);
    // The unpacks work within 128-bit halves: lo holds samples 0-3 and 8-11,
    // hi 4-7 and 12-15; the callers put them back in order.
    lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(pl, ph));
    hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(pl, ph));
  }
}

// A complete mirrored window of kCount rows (the short windows of small
// sigmas): the same sums as SumBytes32, with the rows and taps held in
// registers instead of reread after every store (out may alias them as far
// as the compiler knows). The row's last samples are one more step that
// overlaps the one before: out never shares memory with the rows.
template <int kCount>
void CompleteMirroredU8(std::uint8_t* out, const std::uint8_t* const* rows,
                        const std::uint16_t* taps, std::int64_t n) {
  constexpr int kHalf = kCount / 2;
  const std::uint8_t* r[kCount];
  __m256i t[kHalf + 1];
  for (int j = 0; j < kCount; ++j) r[j] = rows[j];
  for (int j = 0; j <= kHalf; ++j) t[j] = _mm256_set1_epi16(static_cast<short>(taps[j]));
  const __m256i round = _mm256_set1_epi16(128);
  const auto step = [&](std::int64_t i) {
    __m256i lo = _mm256_mullo_epi16(Bytes16(r[kHalf] + i), t[kHalf]);
    __m256i hi = _mm256_mullo_epi16(Bytes16(r[kHalf] + i + 16), t[kHalf]);
    for (int j = 0; j < kHalf; ++j) {
      const std::uint8_t* a = r[j] + i;
      const std::uint8_t* b = r[kCount - 1 - j] + i;
      lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_add_epi16(Bytes16(a), Bytes16(b)), t[j]));
      hi = _mm256_add_epi16(
          hi, _mm256_mullo_epi16(_mm256_add_epi16(Bytes16(a + 16), Bytes16(b + 16)), t[j]));
    }
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, round), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, round), 8);
    const __m256i q = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), q);
  };
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) step(i);
  if (i < n) step(n - 32);
}

}  // namespace

void GaussCompleteRowU8Avx2(std::uint8_t* out, const std::uint8_t* const* rows,
                            const std::uint16_t* taps, int count, bool mirrored, std::int64_t n) {
  if (mirrored && n >= 32) {
    if (count == 3) return CompleteMirroredU8<3>(out, rows, taps, n);
    if (count == 5) return CompleteMirroredU8<5>(out, rows, taps, n);
    if (count == 7) return CompleteMirroredU8<7>(out, rows, taps, n);
  }
  const __m256i round = _mm256_set1_epi16(128);
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i lo, hi;
    SumBytes32(lo, hi, rows, taps, count, mirrored, i);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, round), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, round), 8);
    const __m256i q = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), q);
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += static_cast<std::uint32_t>(taps[j]) * rows[j][i];
    out[i] = static_cast<std::uint8_t>((s + 128) >> 8);
  }
}

void GaussCompleteRowU16Avx2(std::uint16_t* out, const std::uint16_t* const* rows,
                             const std::uint32_t* taps, int count, bool, std::int64_t n) {
  const __m256i round = _mm256_set1_epi32(32768);
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i lo, hi;
    SumWords16(lo, hi, rows, taps, count, i);
    lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), 16);
    hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), 16);
    // packus pairs the halves back into sample order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi32(lo, hi));
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += taps[j] * rows[j][i];
    out[i] = static_cast<std::uint16_t>((s + 32768u) >> 16);
  }
}

void GaussSumRowU8Avx2(std::uint16_t* acc, const std::uint8_t* const* rows,
                       const std::uint16_t* taps, int count, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i lo, hi;
    SumBytes32(lo, hi, rows, taps, count, false, i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i + 16), hi);
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += static_cast<std::uint32_t>(taps[j]) * rows[j][i];
    acc[i] = static_cast<std::uint16_t>(s);
  }
}

void GaussSumRowU16Avx2(std::uint32_t* acc, const std::uint16_t* const* rows,
                        const std::uint32_t* taps, int count, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i lo, hi;
    SumWords16(lo, hi, rows, taps, count, i);
    // Back in sample order: lo holds 0-3 | 8-11, hi 4-7 | 12-15.
    const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
    const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i + 8), second);
  }
  for (; i < n; ++i) {
    std::uint32_t s = 0;
    for (int j = 0; j < count; ++j) s += taps[j] * rows[j][i];
    acc[i] = s;
  }
}

void GaussSumRowReal32Avx2(float* out, const float* const* rows, const float* taps, int count,
                           std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j < count; ++j) {
      const __m256 t = _mm256_set1_ps(taps[j]);
      const float* r = rows[j] + i;
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(r), t));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(r + 8), t));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(r + 16), t));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(r + 24), t));
    }
    _mm256_storeu_ps(out + i, a0);
    _mm256_storeu_ps(out + i + 8, a1);
    _mm256_storeu_ps(out + i + 16, a2);
    _mm256_storeu_ps(out + i + 24, a3);
  }
  for (; i + 8 <= n; i += 8) {
    __m256 a = _mm256_setzero_ps();
    for (int j = 0; j < count; ++j)
      a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(rows[j] + i), _mm256_set1_ps(taps[j])));
    _mm256_storeu_ps(out + i, a);
  }
  for (; i < n; ++i) {
    float s = 0.0f;
    for (int j = 0; j < count; ++j) s = s + rows[j][i] * taps[j];
    out[i] = s;
  }
}
