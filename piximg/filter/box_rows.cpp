// 128-bit row kernels of the box filter, the divider and the prefix sums.

#include "piximg/filter/box_rows.h"

#include <immintrin.h>

#include <cstring>
#include <type_traits>

#include "piximg/filter/box_chains.h"
#include "piximg/internal/kernel_table.h"

namespace {

// Wings up to this keep every window sum of bytes within 16 bits (255 x 255).
constexpr int kSmallWing = 127;

inline __m128i MeanVector16(__m128i x, __m128i m, __m128i round, __m128i shift) {
  const __m128i t = _mm_mulhi_epu16(x, m);
  const __m128i u = _mm_adds_epu16(t, x);
  return _mm_srl_epi16(_mm_adds_epu16(u, round), shift);
}

inline std::int64_t IntegerMean(std::int64_t sum, const BoxDivider& d) {
  const std::int64_t w = d.wing, r = d.r;
  return sum >= 0 ? (sum + w) / r : (sum - w) / r;
}

inline __m128i LoadSums(const std::uint32_t* a, const std::uint32_t* b, std::int64_t i) {
  __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
  if (b != nullptr) s = _mm_sub_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
  return s;
}

// The rounded means of four 32-bit sums (read signed or unsigned), as 32-bit
// integers.
template <bool kSigned>
inline __m128i Means4(__m128i s, const BoxDivider& d) {
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  if (d.single) {
    const __m128 q = _mm_mul_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(d.inverse_single));
    return _mm_cvttps_epi32(_mm_round_ps(q, kNearest));
  }
  __m128d lo, hi;
  if constexpr (kSigned) {
    lo = _mm_cvtepi32_pd(s);
    hi = _mm_cvtepi32_pd(_mm_srli_si128(s, 8));
  } else {
    // Unsigned sums become doubles through the signed conversion.
    const __m128i flip = _mm_xor_si128(s, _mm_set1_epi32(INT32_MIN));
    const __m128d lift = _mm_set1_pd(2147483648.0);
    lo = _mm_add_pd(_mm_cvtepi32_pd(flip), lift);
    hi = _mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(flip, 8)), lift);
  }
  const __m128d inverse = _mm_set1_pd(d.inverse);
  const __m128i qlo = _mm_cvttpd_epi32(_mm_round_pd(_mm_mul_pd(lo, inverse), kNearest));
  const __m128i qhi = _mm_cvttpd_epi32(_mm_round_pd(_mm_mul_pd(hi, inverse), kNearest));
  return _mm_unpacklo_epi64(qlo, qhi);
}

// Means of 32-bit sums into samples of Out, eight at a time.
template <typename Out>
void MeansU32(Out* out, const std::uint32_t* a, const std::uint32_t* b, std::int64_t n,
              const BoxDivider& d) {
  constexpr bool kSigned = std::is_signed_v<Out>;
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = Means4<kSigned>(LoadSums(a, b, i), d);
    const __m128i hi = Means4<kSigned>(LoadSums(a, b, i + 4), d);
    if constexpr (std::is_same_v<Out, std::uint8_t>) {
      const __m128i q = _mm_packus_epi32(lo, hi);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(q, q));
    } else {
      const __m128i q = kSigned ? _mm_packs_epi32(lo, hi) : _mm_packus_epi32(lo, hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), q);
    }
  }
  for (; i < n; ++i) {
    const std::uint32_t s = a[i] - (b != nullptr ? b[i] : 0u);
    out[i] = static_cast<Out>(IntegerMean(
        kSigned ? static_cast<std::int64_t>(static_cast<std::int32_t>(s)) : std::int64_t{s}, d));
  }
}

// The 32-bit slides differ only in how a sample widens.
template <typename T>
inline __m128i Widen4(const T* p) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    int bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
  }
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  else
    return _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

template <typename T>
void SlideU32(std::uint32_t* sums, const T* add, const T* sub, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 4));
    lo = _mm_add_epi32(lo, Widen4(add + i));
    hi = _mm_add_epi32(hi, Widen4(add + i + 4));
    if (sub != nullptr) {
      lo = _mm_sub_epi32(lo, Widen4(sub + i));
      hi = _mm_sub_epi32(hi, Widen4(sub + i + 4));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 4), hi);
  }
  for (; i < n; ++i)
    sums[i] += static_cast<std::uint32_t>(add[i]) -
               (sub != nullptr ? static_cast<std::uint32_t>(sub[i]) : 0u);
}

// Prefix sums of kC interleaved channels in vectors of kLanes sums: within a
// vector, adding the vector shifted by kC, 2 kC, ... lanes sums each lane's
// channel; the carry into the next vector holds, for each lane, the running
// sum of the last lane of its channel, 8 - kC + lane mod kC for eight lanes.
template <int kC>
__m128i CarryShuffle16() {
  alignas(16) std::uint8_t m[16];
  for (int t = 0; t < 8; ++t) {
    const int from = 8 - kC + t % kC;
    m[2 * t] = static_cast<std::uint8_t>(2 * from);
    m[2 * t + 1] = static_cast<std::uint8_t>(2 * from + 1);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

template <int kC>
__m128i CarryShuffle32() {
  alignas(16) std::uint8_t m[16];
  for (int t = 0; t < 4; ++t) {
    const int from = 4 - kC + t % kC;
    for (int b = 0; b < 4; ++b) m[4 * t + b] = static_cast<std::uint8_t>(4 * from + b);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// Bytes into 16-bit sums, kC <= 8 channels, eight sums a vector.
template <int kC>
std::int64_t PrefixVectorsU8U16(std::uint16_t* p, const std::uint8_t* v, std::int64_t n) {
  const __m128i shuffle = CarryShuffle16<kC>();
  __m128i carry = _mm_setzero_si128();
  std::int64_t j = 0;
  for (; j + 8 <= n; j += 8) {
    __m128i x = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + j)));
    x = _mm_add_epi16(x, _mm_slli_si128(x, 2 * kC));
    if constexpr (2 * kC < 8) x = _mm_add_epi16(x, _mm_slli_si128(x, 4 * kC));
    if constexpr (4 * kC < 8) x = _mm_add_epi16(x, _mm_slli_si128(x, 8 * kC));
    x = _mm_add_epi16(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j + kC), x);
    carry = _mm_shuffle_epi8(x, shuffle);
  }
  return j;
}

// 8- or 16-bit samples into 32-bit sums, kC <= 4 channels, four sums a vector.
template <int kC, typename T>
std::int64_t PrefixVectorsU32(std::uint32_t* p, const T* v, std::int64_t n) {
  const __m128i shuffle = CarryShuffle32<kC>();
  __m128i carry = _mm_setzero_si128();
  std::int64_t j = 0;
  for (; j + 4 <= n; j += 4) {
    __m128i x = Widen4(v + j);
    if constexpr (kC < 4) x = _mm_add_epi32(x, _mm_slli_si128(x, 4 * kC));
    if constexpr (2 * kC < 4) x = _mm_add_epi32(x, _mm_slli_si128(x, 8 * kC));
    x = _mm_add_epi32(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j + kC), x);
    carry = _mm_shuffle_epi8(x, shuffle);
  }
  return j;
}

// The vector part for 1 to 4 channels, then the rest one sample at a time.
template <typename A, typename T>
void PrefixSums(A* p, const T* v, std::int64_t n, std::int64_t c) {
  if (c > 4) {
    PrefixSumsByChannel(p, v, n, c);
    return;
  }
  for (std::int64_t j = 0; j < c; ++j) p[j] = 0;
  std::int64_t done = 0;
  if constexpr (sizeof(A) == 2) {
    switch (c) {
      case 1: done = PrefixVectorsU8U16<1>(p, v, n); break;
      case 2: done = PrefixVectorsU8U16<2>(p, v, n); break;
      case 3: done = PrefixVectorsU8U16<3>(p, v, n); break;
      default: done = PrefixVectorsU8U16<4>(p, v, n); break;
    }
  } else {
    switch (c) {
      case 1: done = PrefixVectorsU32<1>(p, v, n); break;
      case 2: done = PrefixVectorsU32<2>(p, v, n); break;
      case 3: done = PrefixVectorsU32<3>(p, v, n); break;
      default: done = PrefixVectorsU32<4>(p, v, n); break;
    }
  }
  for (std::int64_t j = done; j < n; ++j) p[j + c] = static_cast<A>(p[j] + static_cast<A>(v[j]));
}

}  // namespace

BoxDivider MakeBoxDivider(int wing, std::int64_t magnitude) {
  BoxDivider d;
  d.wing = wing;
  d.r = 2u * static_cast<std::uint32_t>(wing) + 1u;
  d.inverse = 1.0 / static_cast<double>(d.r);
  d.inverse_single = 1.0f / static_cast<float>(d.r);
  d.single = static_cast<double>(magnitude) * d.r < 4194304.0;  // 2^22
  if (wing >= 1 && wing <= kSmallWing) {
    d.e = 31 - __builtin_clz(d.r - 1);
    d.m = static_cast<std::uint16_t>((((2u << d.e) - d.r) * 65536u + (d.r >> 1)) / d.r);
  }
  return d;
}

void SlideU8U16Sse(std::uint16_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                   std::int64_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8));
    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(in, zero));
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(in, zero));
    if (sub != nullptr) {
      const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i));
      lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(out, zero));
      hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(out, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
  }
  for (; i < n; ++i)
    sums[i] = static_cast<std::uint16_t>(sums[i] + add[i] - (sub != nullptr ? sub[i] : 0));
}

void SlideU16U32Sse(std::uint32_t* sums, const std::uint16_t* add, const std::uint16_t* sub,
                    std::int64_t n) {
  SlideU32(sums, add, sub, n);
}

void SlideI16U32Sse(std::uint32_t* sums, const std::int16_t* add, const std::int16_t* sub,
                    std::int64_t n) {
  SlideU32(sums, add, sub, n);
}

void SlideU8U32Sse(std::uint32_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
                   std::int64_t n) {
  SlideU32(sums, add, sub, n);
}

void MeansU16U8Sse(std::uint8_t* out, const std::uint16_t* a, const std::uint16_t* b,
                   std::int64_t n, const BoxDivider& d) {
  const __m128i m = _mm_set1_epi16(static_cast<short>(d.m));
  const __m128i round = _mm_set1_epi16(static_cast<short>(1 << d.e));
  const __m128i shift = _mm_cvtsi32_si128(d.e + 1);
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8));
    if (b != nullptr) {
      lo = _mm_sub_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
      hi = _mm_sub_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 8)));
    }
    const __m128i q = _mm_packus_epi16(MeanVector16(lo, m, round, shift),
                                       MeanVector16(hi, m, round, shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), q);
  }
  for (; i < n; ++i) {
    const std::uint16_t s = static_cast<std::uint16_t>(a[i] - (b != nullptr ? b[i] : 0));
    out[i] = static_cast<std::uint8_t>(IntegerMean(s, d));
  }
}

void MeansU32U16Sse(std::uint16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                    std::int64_t n, const BoxDivider& d) {
  MeansU32(out, a, b, n, d);
}

void MeansU32I16Sse(std::int16_t* out, const std::uint32_t* a, const std::uint32_t* b,
                    std::int64_t n, const BoxDivider& d) {
  MeansU32(out, a, b, n, d);
}

void MeansU32U8Sse(std::uint8_t* out, const std::uint32_t* a, const std::uint32_t* b,
                   std::int64_t n, const BoxDivider& d) {
  MeansU32(out, a, b, n, d);
}

void SubtractRowReal32Sse(real32_t* sums, const real32_t* sub, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(sums + i, _mm_sub_ps(_mm_loadu_ps(sums + i), _mm_loadu_ps(sub + i)));
  for (; i < n; ++i) sums[i] = sums[i] - sub[i];
}

void WindowMeans8Real32Sse(real32_t* out, const real32_t* rows, std::int64_t width,
                           std::int64_t c, std::int64_t span, real32_t r) {
  box_chains::WindowMeans8(out, rows, width, c, span, r);
}

void WindowMeans8Real64Sse(real64_t* out, const real64_t* rows, std::int64_t width,
                           std::int64_t c, std::int64_t span, real64_t r) {
  box_chains::WindowMeans8(out, rows, width, c, span, r);
}

void PrefixSumsU8U16(std::uint16_t* p, const std::uint8_t* v, std::int64_t n, std::int64_t c) {
  PrefixSums(p, v, n, c);
}

void PrefixSumsU8U32(std::uint32_t* p, const std::uint8_t* v, std::int64_t n, std::int64_t c) {
  PrefixSums(p, v, n, c);
}

void PrefixSumsU16U32(std::uint32_t* p, const std::uint16_t* v, std::int64_t n, std::int64_t c) {
  PrefixSums(p, v, n, c);
}

void PrefixSumsI16U32(std::uint32_t* p, const std::int16_t* v, std::int64_t n, std::int64_t c) {
  PrefixSums(p, v, n, c);
}

namespace {

constexpr BoxRowKernels kSse = {SlideU8U16Sse,         SlideU16U32Sse,       SlideI16U32Sse,
                                SlideU8U32Sse,         MeansU16U8Sse,        MeansU32U16Sse,
                                MeansU32I16Sse,        MeansU32U8Sse,        SubtractRowReal32Sse,
                                WindowMeans8Real32Sse, WindowMeans8Real64Sse};
constexpr BoxRowKernels kAvx2 = {SlideU8U16Avx2,         SlideU16U32Avx2,        SlideI16U32Avx2,
                                 SlideU8U32Avx2,         MeansU16U8Avx2,         MeansU32U16Avx2,
                                 MeansU32I16Avx2,        MeansU32U8Avx2,         SubtractRowReal32Avx2,
                                 WindowMeans8Real32Avx2, WindowMeans8Real64Avx2};

}  // namespace

const BoxRowKernels& BoxRows() { return piximg_internal::ForThisCpu(kSse, kAvx2); }
