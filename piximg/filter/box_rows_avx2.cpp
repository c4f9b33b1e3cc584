// 256-bit row kernels of the box filter: the 128-bit kernels' arithmetic on
// twice the lanes, the same scalar tails, the same bytes.

#include <immintrin.h>

#include <type_traits>

#include "piximg/filter/box_chains.h"
#include "piximg/filter/box_rows.h"

namespace {

inline __m256i MeanVector16(__m256i x, __m256i m, __m256i round, __m128i shift) {
  const __m256i t = _mm256_mulhi_epu16(x, m);
  const __m256i u = _mm256_adds_epu16(t, x);
  return _mm256_srl_epi16(_mm256_adds_epu16(u, round), shift);
}

inline __m256i LoadSums(const std::uint32_t* a, const std::uint32_t* b, std::int64_t i) {
  __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
  if (b != nullptr)
    s = _mm256_sub_epi32(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
  return s;
}

// The rounded means of eight 32-bit sums (read signed or unsigned).
template <bool kSigned>
inline __m256i Means8(__m256i s, const BoxDivider& d) {
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  if (d.single) {
    const __m256 q = _mm256_mul_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(d.inverse_single));
    return _mm256_cvttps_epi32(_mm256_round_ps(q, kNearest));
  }
  __m256d lo, hi;
  if constexpr (kSigned) {
    lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(s));
    hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1));
  } else {
    const __m256i flip = _mm256_xor_si256(s, _mm256_set1_epi32(INT32_MIN));
    const __m256d lift = _mm256_set1_pd(2147483648.0);
    lo = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(flip)), lift);
    hi = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(flip, 1)), lift);
  }
  const __m256d inverse = _mm256_set1_pd(d.inverse);
  const __m128i qlo = _mm256_cvttpd_epi32(_mm256_round_pd(_mm256_mul_pd(lo, inverse), kNearest));
  const __m128i qhi = _mm256_cvttpd_epi32(_mm256_round_pd(_mm256_mul_pd(hi, inverse), kNearest));
  return _mm256_set_m128i(qhi, qlo);
}

template <typename Out>
void MeansU32(Out* out, const std::uint32_t* a, const std::uint32_t* b, std::int64_t n,
              const BoxDivider& d) {
  constexpr bool kSigned = std::is_signed_v<Out>;
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i lo = Means8<kSigned>(LoadSums(a, b, i), d);
    const __m256i hi = Means8<kSigned>(LoadSums(a, b, i + 8), d);
    // The packs work within 128-bit halves; the permute puts them in order.
    const __m256i q = _mm256_permute4x64_epi64(
        kSigned ? _mm256_packs_epi32(lo, hi) : _mm256_packus_epi32(lo, hi), 0xD8);
    if constexpr (std::is_same_v<Out, std::uint8_t>) {
      const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), q);
    }
  }
  if (i == n) return;
  const std::uint32_t* rest_b = b != nullptr ? b + i : nullptr;
  if constexpr (std::is_same_v<Out, std::uint8_t>)
    MeansU32U8Sse(out + i, a + i, rest_b, n - i, d);
  else if constexpr (std::is_same_v<Out, std::uint16_t>)
    MeansU32U16Sse(out + i, a + i, rest_b, n - i, d);
  else
    MeansU32I16Sse(out + i, a + i, rest_b, n - i, d);
}

template <typename T>
inline __m256i Widen8(const T* p) {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  else
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

template <typename T>
void SlideU32(std::uint32_t* sums, const T* add, const T* sub, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 8));
    lo = _mm256_add_epi32(lo, Widen8(add + i));
    hi = _mm256_add_epi32(hi, Widen8(add + i + 8));
    if (sub != nullptr) {
      lo = _mm256_sub_epi32(lo, Widen8(sub + i));
      hi = _mm256_sub_epi32(hi, Widen8(sub + i + 8));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 8), hi);
  }
  if (i == n) return;
  const T* rest_sub = sub != nullptr ? sub + i : nullptr;
  if constexpr (std::is_same_v<T, std::uint8_t>)
    SlideU8U32Sse(sums + i, add + i, rest_sub, n - i);
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    SlideU16U32Sse(sums + i, add + i, rest_sub, n - i);
  else
    SlideI16U32Sse(sums + i, add + i, rest_sub, n - i);
}

}  // namespace

void SlideU8U16Avx2(std::uint16_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                    std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add + i));
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 16));
    lo = _mm256_add_epi16(lo, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(in)));
    hi = _mm256_add_epi16(hi, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(in, 1)));
    if (sub != nullptr) {
      const __m256i out = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sub + i));
      lo = _mm256_sub_epi16(lo, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(out)));
      hi = _mm256_sub_epi16(hi, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(out, 1)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), hi);
  }
  if (i < n) SlideU8U16Sse(sums + i, add + i, sub != nullptr ? sub + i : nullptr, n - i);
}

void SlideU16U32Avx2(std::uint32_t* sums, const std::uint16_t* add, const std::uint16_t* sub,
                     std::int64_t n) {
  SlideU32(sums, add, sub, n);
}

void SlideI16U32Avx2(std::uint32_t* sums, const std::int16_t* add, const std::int16_t* sub,
                     std::int64_t n) {
  SlideU32(sums, add, sub, n);
}

void SlideU8U32Avx2(std::uint32_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                    std::int64_t n) {
  SlideU32(sums, add, sub, n);
}

void MeansU16U8Avx2(std::uint8_t* out, const std::uint16_t* a, const std::uint16_t* b,
                    std::int64_t n, const BoxDivider& d) {
  const __m256i m = _mm256_set1_epi16(static_cast<short>(d.m));
  const __m256i round = _mm256_set1_epi16(static_cast<short>(1 << d.e));
  const __m128i shift = _mm_cvtsi32_si128(d.e + 1);
  std::int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 16));
    if (b != nullptr) {
      lo = _mm256_sub_epi16(lo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
      hi = _mm256_sub_epi16(hi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 16)));
    }
    const __m256i q = _mm256_packus_epi16(MeanVector16(lo, m, round, shift),
                                          MeanVector16(hi, m, round, shift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(q, 0xD8));
  }
  if (i < n) MeansU16U8Sse(out + i, a + i, b != nullptr ? b + i : nullptr, n - i, d);
}

void MeansU32U16Avx2(std::uint16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                     std::int64_t n, const BoxDivider& d) {
  MeansU32(out, a, b, n, d);
}

void MeansU32I16Avx2(std::int16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                     std::int64_t n, const BoxDivider& d) {
  MeansU32(out, a, b, n, d);
}

void MeansU32U8Avx2(std::uint8_t* out, const std::uint32_t* a, const std::uint32_t* b,
                    std::int64_t n, const BoxDivider& d) {
  MeansU32(out, a, b, n, d);
}

void SubtractRowReal32Avx2(real32_t* sums, const real32_t* sub, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(sums + i, _mm256_sub_ps(_mm256_loadu_ps(sums + i), _mm256_loadu_ps(sub + i)));
  if (i < n) SubtractRowReal32Sse(sums + i, sub + i, n - i);
}

void WindowMeans8Real32Avx2(real32_t* out, const real32_t* rows, std::int64_t width,
                            std::int64_t c, std::int64_t span, real32_t r) {
  box_chains::WindowMeans8(out, rows, width, c, span, r);
}

void WindowMeans8Real64Avx2(real64_t* out, const real64_t* rows, std::int64_t width,
                            std::int64_t c, std::int64_t span, real64_t r) {
  box_chains::WindowMeans8(out, rows, width, c, span, r);
}
