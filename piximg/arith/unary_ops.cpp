// One-operand pixel operations.

#include "piximg/unary_ops.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "piximg/arith/unary_rows.h"
#include "piximg/copy.h"
#include "piximg/internal/kernel_table.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/record.h"

namespace {

// ---- the run walker ------------------------------------------------------------

// The work of one call: rows of `length` samples, or a single run when both
// images are stored without gaps.
struct Runs {
  PixImg dst;
  PixImg src;
  int count;
  std::int64_t length;
};

Runs RunsOf(const PixImg& dst, const PixImg& src) {
  Runs runs{dst, src, dst.height, SamplesPerRow(dst)};
  if (IsGapFree(dst) && IsGapFree(src)) {
    runs.length *= dst.height;
    runs.count = 1;
  }
  return runs;
}

// kernel(out, in, n) over every run, in pieces a 32-bit count can hold.
template <typename T, typename Kernel>
int ForEachRun(const Runs& runs, Kernel kernel) {
  for (int r = 0; r < runs.count; ++r) {
    T* out = reinterpret_cast<T*>(RowPtr(runs.dst, r));
    const T* in = reinterpret_cast<const T*>(RowPtr(runs.src, r));
    ForEachPiece(runs.length,
                 [&](std::int64_t offset, int n) { kernel(out + offset, in + offset, n); });
  }
  return 0;
}

// 16-byte vector steps, then one sample at a time; both compute the same.
template <typename T, typename Vec, typename One>
inline void VectorRun(T* out, const T* in, int n, Vec vec, One one) {
  constexpr int kLanes = 16 / sizeof(T);
  int i = 0;
  for (; i + kLanes <= n; i += kLanes)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     vec(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  for (; i < n; ++i) out[i] = one(in[i]);
}

template <typename T>
using Unsigned = std::make_unsigned_t<T>;

// ---- sign operations ---------------------------------------------------------------

template <typename T>
T NegateWrapping(T x) {
  return static_cast<T>(static_cast<Unsigned<T>>(Unsigned<T>{0} - static_cast<Unsigned<T>>(x)));
}

template <typename T>
T AbsWrapping(T x) {
  return x < 0 ? NegateWrapping(x) : x;
}

template <typename T>
__m128i NegateLanes(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (sizeof(T) == 1)
    return _mm_sub_epi8(zero, v);
  else if constexpr (sizeof(T) == 2)
    return _mm_sub_epi16(zero, v);
  else if constexpr (sizeof(T) == 4)
    return _mm_sub_epi32(zero, v);
  else
    return _mm_sub_epi64(zero, v);
}

template <typename T>
int NegateSigned(const Runs& runs) {
  return ForEachRun<T>(runs, [](T* out, const T* in, int n) {
    VectorRun(out, in, n, NegateLanes<T>, NegateWrapping<T>);
  });
}

template <typename T>
int AbsSigned(const Runs& runs) {
  return ForEachRun<T>(runs, [](T* out, const T* in, int n) {
    if constexpr (sizeof(T) == 8) {
      for (int i = 0; i < n; ++i) out[i] = AbsWrapping(in[i]);
    } else {
      const auto vec = [](__m128i v) {
        if constexpr (sizeof(T) == 1)
          return _mm_abs_epi8(v);
        else if constexpr (sizeof(T) == 2)
          return _mm_abs_epi16(v);
        else
          return _mm_abs_epi32(v);
      };
      VectorRun(out, in, n, vec, AbsWrapping<T>);
    }
  });
}

// Bit operations on the sign of real samples: U is the same-sized integer.
template <typename U>
int FlipSignBits(const Runs& runs) {
  constexpr U kSign = U{1} << (8 * sizeof(U) - 1);
  return ForEachRun<U>(runs, [](U* out, const U* in, int n) {
    const __m128i sign = sizeof(U) == 4 ? _mm_set1_epi32(static_cast<int>(kSign))
                                        : _mm_set1_epi64x(static_cast<long long>(kSign));
    VectorRun(
        out, in, n, [sign](__m128i v) { return _mm_xor_si128(v, sign); },
        [](U x) { return static_cast<U>(x ^ kSign); });
  });
}

int ClearSignBitsReal32(const Runs& runs) {
  return ForEachRun<std::uint32_t>(runs, [](std::uint32_t* out, const std::uint32_t* in, int n) {
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    VectorRun(
        out, in, n, [magnitude](__m128i v) { return _mm_and_si128(v, magnitude); },
        [](std::uint32_t x) { return x & 0x7FFFFFFFu; });
  });
}

// x when x >= 0, else -x: -0 keeps its sign and a NaN has its sign flipped.
int AbsReal64(const Runs& runs) {
  return ForEachRun<real64_t>(runs, [](real64_t* out, const real64_t* in, int n) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d sign = _mm_set1_pd(-0.0);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
      const __m128d v = _mm_loadu_pd(in + i);
      const __m128d keep = _mm_cmpge_pd(v, zero);
      _mm_storeu_pd(out + i, _mm_blendv_pd(_mm_xor_pd(v, sign), v, keep));
    }
    for (; i < n; ++i) out[i] = in[i] >= 0 ? in[i] : -in[i];
  });
}

// ---- roots, reciprocals, library functions ----------------------------------------

int SqrtReal32(const Runs& runs) {
  const UnaryRowKernels& rows = UnaryRows();
  return ForEachRun<real32_t>(runs, [&rows](real32_t* out, const real32_t* in, int n) {
    int i = rows.sqrt_real32(out, in, n);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_sqrt_ps(_mm_loadu_ps(in + i)));
    for (; i < n; ++i) out[i] = std::sqrt(in[i]);
  });
}

int SqrtReal64(const Runs& runs) {
  return ForEachRun<real64_t>(runs, [](real64_t* out, const real64_t* in, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = std::sqrt(in[i]);
  });
}

int ReciprocalReal32(const Runs& runs) {
  const UnaryRowKernels& rows = UnaryRows();
  return ForEachRun<real32_t>(runs, [&rows](real32_t* out, const real32_t* in, int n) {
    const __m128 one = _mm_set1_ps(1.0f);
    int i = rows.reciprocal_real32(out, in, n);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_div_ps(one, _mm_loadu_ps(in + i)));
    for (; i < n; ++i) out[i] = 1.0f / in[i];
  });
}

int ReciprocalReal64(const Runs& runs) {
  return ForEachRun<real64_t>(runs, [](real64_t* out, const real64_t* in, int n) {
    const __m128d one = _mm_set1_pd(1.0);
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _mm_div_pd(one, _mm_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = 1.0 / in[i];
  });
}

template <typename T, T (*kFunction)(T)>
int EachSample(const Runs& runs) {
  return ForEachRun<T>(runs, [](T* out, const T* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = kFunction(in[i]);
  });
}

real32_t LibLogf(real32_t x) { return std::log(x); }
real64_t LibLog(real64_t x) { return std::log(x); }
real32_t LibExpf(real32_t x) { return std::exp(x); }
real64_t LibExp(real64_t x) { return std::exp(x); }

// ---- the polynomial logarithm ------------------------------------------------------

// ln(1 + t) ~ t + t^2 q(t) on the fraction t in [0, 1), plus the exponent times
// ln 2; Horner's scheme in single precision, in the order written.
constexpr std::uint32_t kLogCoefficients[9] = {0x3AC75F25, 0xBC31F65D, 0x3D13DF9F,
                                               0xBD9C166D, 0x3DF58A47, 0xBE231917,
                                               0x3E4B3EC5, 0xBE7FD17A, 0x3EAAA97F};
constexpr std::uint32_t kLn2 = 0x3F317218;

real32_t PolynomialLog(real32_t x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  if ((b & 0x7FFFFFFFu) == 0) return -std::numeric_limits<real32_t>::infinity();
  if (b > 0x7F7FFFFFu) return std::numeric_limits<real32_t>::quiet_NaN();
  const int e = static_cast<int>(b >> 23);
  const real32_t t = std::bit_cast<real32_t>((b & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
  real32_t q = std::bit_cast<real32_t>(kLogCoefficients[0]);
  for (int k = 1; k < 9; ++k) q = q * t + std::bit_cast<real32_t>(kLogCoefficients[k]);
  q = q * t - 0.5f;
  return q * t * t + t + static_cast<real32_t>(e - 127) * std::bit_cast<real32_t>(kLn2);
}

__m128 PolynomialLog4(__m128 x) {
  const __m128i b = _mm_castps_si128(x);
  const __m128i magnitude = _mm_and_si128(b, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i zero = _mm_cmpeq_epi32(magnitude, _mm_setzero_si128());
  // b above 0x7F7FFFFF as an unsigned number: negative numbers, +inf, NaN.
  const __m128i invalid =
      _mm_or_si128(_mm_srai_epi32(b, 31), _mm_cmpgt_epi32(b, _mm_set1_epi32(0x7F7FFFFF)));
  const __m128i e = _mm_srli_epi32(b, 23);
  const __m128 t =
      _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(_mm_and_si128(b, _mm_set1_epi32(0x007FFFFF)),
                                               _mm_set1_epi32(0x3F800000))),
                 _mm_set1_ps(1.0f));
  __m128 q = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kLogCoefficients[0])));
  for (int k = 1; k < 9; ++k)
    q = _mm_add_ps(_mm_mul_ps(q, t),
                   _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kLogCoefficients[k]))));
  q = _mm_sub_ps(_mm_mul_ps(q, t), _mm_set1_ps(0.5f));
  const __m128 exponent = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(e, _mm_set1_epi32(127))),
                                     _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kLn2))));
  __m128 result = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(q, t), t), t), exponent);
  result = _mm_blendv_ps(result, _mm_set1_ps(std::numeric_limits<real32_t>::quiet_NaN()),
                         _mm_castsi128_ps(invalid));
  return _mm_blendv_ps(result, _mm_set1_ps(-std::numeric_limits<real32_t>::infinity()),
                       _mm_castsi128_ps(zero));
}

int PolynomialLogReal32(const Runs& runs) {
  return ForEachRun<real32_t>(runs, [](real32_t* out, const real32_t* in, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, PolynomialLog4(_mm_loadu_ps(in + i)));
    for (; i < n; ++i) out[i] = PolynomialLog(in[i]);
  });
}

// ---- the exponential from the bit pattern ---------------------------------------

// The result's bits are x * 2^23 / ln 2 plus the bits of about 0.971: the
// integer part of x lands in the exponent field, the fraction in the mantissa.
// Inside groups of four the product is rounded to nearest (ties to even); the
// samples left over at the end of a run truncate it and test the limits
// explicitly, giving the patterns the groups give at the limits. NaN is
// treated as the upper limit on both paths.
constexpr std::uint32_t kExpLow = 0xC2AFFA94;   // -87.98941
constexpr std::uint32_t kExpHigh = 0x42B1720B;  // 88.72274
constexpr real32_t kExpScale = 12102203.0f;
constexpr std::int32_t kExpBias = 1064866805;
constexpr std::uint32_t kExpAtHigh = 0x7F788F35;
constexpr std::uint32_t kExpAtLow = 0x00000435;

std::uint32_t BitLevelExp(real32_t x) {
  if (!(x <= std::bit_cast<real32_t>(kExpHigh))) return kExpAtHigh;
  if (x < std::bit_cast<real32_t>(kExpLow)) return kExpAtLow;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(x * kExpScale) + kExpBias);
}

int BitLevelExpReal32(const Runs& runs) {
  return ForEachRun<real32_t>(runs, [](real32_t* out, const real32_t* in, int n) {
    const __m128 low = _mm_set1_ps(std::bit_cast<real32_t>(kExpLow));
    const __m128 high = _mm_set1_ps(std::bit_cast<real32_t>(kExpHigh));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      // min first: a NaN lane takes the second operand, the upper limit.
      const __m128 x = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(in + i), high), low);
      const __m128i k = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(kExpScale)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_add_epi32(k, _mm_set1_epi32(kExpBias)));
    }
    for (; i < n; ++i) out[i] = std::bit_cast<real32_t>(BitLevelExp(in[i]));
  });
}

// ---- one-bit inversion -----------------------------------------------------------------

// Whole bytes inverted; in a last partial byte the sample bits take the
// inverted source bits and the others keep dst's.
int InvertBits(const Runs& runs) {
  const std::int64_t whole = runs.length / 8;
  const int rest = static_cast<int>(runs.length % 8);
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest);
  const __m128i ones = _mm_set1_epi32(-1);
  for (int r = 0; r < runs.count; ++r) {
    std::uint8_t* out = RowPtr(runs.dst, r);
    const std::uint8_t* in = RowPtr(runs.src, r);
    std::int64_t i = 0;
    for (; i + 16 <= whole; i += 16)
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out + i),
          _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), ones));
    for (; i < whole; ++i) out[i] = static_cast<std::uint8_t>(~in[i]);
    if (rest) out[whole] = static_cast<std::uint8_t>((~in[whole] & mask) | (out[whole] & ~mask));
  }
  return 0;
}

// ---- dispatch ---------------------------------------------------------------------

bool IsUnsignedOrBit(int type) { return type >= TYP_UINT1 && type <= TYP_UINT64; }

int Negate(const Runs& runs, int type) {
  switch (type) {
    case TYP_INT8: return NegateSigned<std::int8_t>(runs);
    case TYP_INT16: return NegateSigned<std::int16_t>(runs);
    case TYP_INT32: return NegateSigned<std::int32_t>(runs);
    case TYP_INT64: return NegateSigned<std::int64_t>(runs);
    case TYP_REAL32: return FlipSignBits<std::uint32_t>(runs);
    case TYP_REAL64: return FlipSignBits<std::uint64_t>(runs);
    default: return MR_NOT_IMPLEMENTED;
  }
}

int Absolute(PixImg& dst, const PixImg& src, const Runs& runs, int type) {
  switch (type) {
    case TYP_UINT8:
    case TYP_UINT16:
    case TYP_UINT32:
    case TYP_UINT64: {
      if (CheckImageOverlap(dst, src) == 0) return 0;  // in place: already the result
      return CopyImageRowsBySampleSize(dst, src);
    }
    case TYP_INT8: return AbsSigned<std::int8_t>(runs);
    case TYP_INT16: return AbsSigned<std::int16_t>(runs);
    case TYP_INT32: return AbsSigned<std::int32_t>(runs);
    case TYP_INT64: return AbsSigned<std::int64_t>(runs);
    case TYP_REAL32: return ClearSignBitsReal32(runs);
    case TYP_REAL64: return AbsReal64(runs);
    default: return MR_NOT_IMPLEMENTED;
  }
}

}  // namespace

int OperateImageUnary(PixImg* dst, const PixImg* src, int op, int precision) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (dst->width != src->width || dst->height != src->height || dst->channels != src->channels ||
      dst->scalar_type != src->scalar_type)
    return MR_BAD_ARGS;
  if (dst->p_zero_line == nullptr || src->p_zero_line == nullptr || dst->width < 0 ||
      dst->height < 0)
    return MR_BAD_ARGS;
  const int type = dst->scalar_type;
  if (LogBitSizeOfPixType(type) < 0 || dst->channels < 1) return MR_BAD_ARGS;
  if (dst->width == 0 || dst->height == 0) return 0;
  // One pass reads and writes each position: only the very same pixels may be
  // both source and destination.
  if (CheckImageOverlap(*dst, *src) < 0) return MR_BAD_ARGS;

  PixImg d{}, s{};
  UnfoldChannelsView(d, *dst);
  UnfoldChannelsView(s, *src);
  const Runs runs = RunsOf(d, s);

  switch (op) {
    case UNOP_NEG:
      if (IsUnsignedOrBit(type)) return MR_BAD_ARGS;
      if (precision != 0) return MR_NOT_IMPLEMENTED;
      return Negate(runs, type);
    case UNOP_ABS:
      if (precision != 0) return MR_NOT_IMPLEMENTED;
      return Absolute(*dst, *src, runs, type);
    case UNOP_SQRT:
      if (precision != 0) return MR_NOT_IMPLEMENTED;
      if (type == TYP_REAL32) return SqrtReal32(runs);
      if (type == TYP_REAL64) return SqrtReal64(runs);
      return MR_NOT_IMPLEMENTED;
    case UNOP_RCP:
      if (precision != 0) return MR_NOT_IMPLEMENTED;
      if (type == TYP_REAL32) return ReciprocalReal32(runs);
      if (type == TYP_REAL64) return ReciprocalReal64(runs);
      return MR_NOT_IMPLEMENTED;
    case UNOP_NOT:
    case UNOP_INV:
      if (precision != 0 || type != TYP_UINT1) return MR_NOT_IMPLEMENTED;
      return InvertBits(runs);
    case UNOP_LOG:
      if (type == TYP_REAL32 && precision == 0) return EachSample<real32_t, LibLogf>(runs);
      if (type == TYP_REAL32 && precision == 1) return PolynomialLogReal32(runs);
      if (type == TYP_REAL64 && precision == 0) return EachSample<real64_t, LibLog>(runs);
      return MR_NOT_IMPLEMENTED;
    case UNOP_EXP:
      if (type == TYP_REAL32 && precision == 0) return EachSample<real32_t, LibExpf>(runs);
      if (type == TYP_REAL32 && precision == 2) return BitLevelExpReal32(runs);
      if (type == TYP_REAL64 && precision == 0) return EachSample<real64_t, LibExp>(runs);
      return MR_NOT_IMPLEMENTED;
    default: return MR_NOT_IMPLEMENTED;
  }
}

const UnaryRowKernels& UnaryRows() {
  static constexpr auto kNone = [](real32_t*, const real32_t*, int) { return 0; };
  static constexpr UnaryRowKernels kSse{kNone, kNone};
  static constexpr UnaryRowKernels kAvx2{SqrtRowReal32Avx2, ReciprocalRowReal32Avx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
