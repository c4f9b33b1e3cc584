#pragma once
// 128-bit forms of the per-sample arithmetic of sample_arith.h: VecOp<T, Op>
// computes ApplyOp<T, Op> on every lane of a vector (16 / sizeof(T) samples)
// with exactly the same result. Operations that have no such form (integer
// division, roots and powers, 64-bit products) report kHas = false and run one
// sample at a time.
//
// Internal linkage: see sample_arith.h.

#include <immintrin.h>

#include <cstdint>

#include "piximg/pix_img.h"

namespace {

template <typename T, int Op>
struct VecOp {
  static constexpr bool kHas = false;
  static __m128i Apply(__m128i a, __m128i) { return a; }
};

#define QZ_VEC_OP(T, OP, ...)                                                   \
  template <>                                                                   \
  struct VecOp<T, OP> {                                                         \
    static constexpr bool kHas = true;                                          \
    [[maybe_unused]] static __m128i Apply(__m128i a, __m128i b) { __VA_ARGS__ } \
  };

inline __m128i Ps(__m128 v) { return _mm_castps_si128(v); }
inline __m128 Fl(__m128i v) { return _mm_castsi128_ps(v); }
inline __m128i Pd(__m128d v) { return _mm_castpd_si128(v); }
inline __m128d Db(__m128i v) { return _mm_castsi128_pd(v); }

// Saturated 8-bit products of unsigned 8-bit samples.
inline __m128i MulSatU8(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128(), limit = _mm_set1_epi16(255);
  const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_packus_epi16(_mm_min_epu16(lo, limit), _mm_min_epu16(hi, limit));
}
inline __m128i MulSatU16(__m128i a, __m128i b) {
  const __m128i lo = _mm_mullo_epi16(a, b);
  const __m128i overflow = _mm_xor_si128(
      _mm_cmpeq_epi16(_mm_mulhi_epu16(a, b), _mm_setzero_si128()), _mm_set1_epi32(-1));
  return _mm_or_si128(lo, overflow);
}
inline __m128i MulSatI8(__m128i a, __m128i b) {
  const __m128i lo = _mm_mullo_epi16(_mm_cvtepi8_epi16(a), _mm_cvtepi8_epi16(b));
  const __m128i hi = _mm_mullo_epi16(_mm_cvtepi8_epi16(_mm_srli_si128(a, 8)),
                                     _mm_cvtepi8_epi16(_mm_srli_si128(b, 8)));
  return _mm_packs_epi16(lo, hi);
}
inline __m128i MulSatI16(__m128i a, __m128i b) {
  const __m128i lo = _mm_mullo_epi16(a, b), hi = _mm_mulhi_epi16(a, b);
  return _mm_packs_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}
// Signed means through the unsigned rounding average with the sign bit flipped.
inline __m128i AverageI8(__m128i a, __m128i b) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  return _mm_xor_si128(_mm_avg_epu8(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
}
inline __m128i AverageI16(__m128i a, __m128i b) {
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  return _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
}
// a > b on unsigned 64-bit lanes.
inline __m128i GreaterU64(__m128i a, __m128i b) {
  const __m128i bias = _mm_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
  return _mm_cmpgt_epi64(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
}
inline __m128i AbsMaskF32() { return _mm_set1_epi32(0x7FFFFFFF); }
inline __m128i AbsMaskF64() { return _mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll); }

// Bitwise operations, the same on every integer type.
#define QZ_VEC_BITWISE(T)                             \
  QZ_VEC_OP(T, BIOP_AND, return _mm_and_si128(a, b);) \
  QZ_VEC_OP(T, BIOP_OR, return _mm_or_si128(a, b);)   \
  QZ_VEC_OP(T, BIOP_XOR, return _mm_xor_si128(a, b);)

QZ_VEC_OP(std::uint8_t, BIOP_MIN, return _mm_min_epu8(a, b);)
QZ_VEC_OP(std::uint8_t, BIOP_MAX, return _mm_max_epu8(a, b);)
QZ_VEC_OP(std::uint8_t, BIOP_ADD, return _mm_adds_epu8(a, b);)
QZ_VEC_OP(std::uint8_t, BIOP_DIF, return _mm_subs_epu8(a, b);)
QZ_VEC_OP(std::uint8_t, BIOP_ADF, return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));)
QZ_VEC_OP(std::uint8_t, BIOP_MUL, return MulSatU8(a, b);)
QZ_VEC_OP(std::uint8_t, BIOP_AVE, return _mm_avg_epu8(a, b);)
QZ_VEC_OP(std::uint8_t, BIOP_SSQ, return _mm_adds_epu8(MulSatU8(a, a), MulSatU8(b, b));)
QZ_VEC_BITWISE(std::uint8_t)

QZ_VEC_OP(std::uint16_t, BIOP_MIN, return _mm_min_epu16(a, b);)
QZ_VEC_OP(std::uint16_t, BIOP_MAX, return _mm_max_epu16(a, b);)
QZ_VEC_OP(std::uint16_t, BIOP_ADD, return _mm_adds_epu16(a, b);)
QZ_VEC_OP(std::uint16_t, BIOP_DIF, return _mm_subs_epu16(a, b);)
QZ_VEC_OP(std::uint16_t, BIOP_ADF, return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));)
QZ_VEC_OP(std::uint16_t, BIOP_MUL, return MulSatU16(a, b);)
QZ_VEC_OP(std::uint16_t, BIOP_AVE, return _mm_avg_epu16(a, b);)
QZ_VEC_OP(std::uint16_t, BIOP_SSQ, return _mm_adds_epu16(MulSatU16(a, a), MulSatU16(b, b));)
QZ_VEC_BITWISE(std::uint16_t)

QZ_VEC_OP(std::int8_t, BIOP_MIN, return _mm_min_epi8(a, b);)
QZ_VEC_OP(std::int8_t, BIOP_MAX, return _mm_max_epi8(a, b);)
QZ_VEC_OP(std::int8_t, BIOP_ADD, return _mm_adds_epi8(a, b);)
QZ_VEC_OP(std::int8_t, BIOP_DIF, return _mm_subs_epi8(a, b);)
QZ_VEC_OP(std::int8_t, BIOP_ADF, return _mm_subs_epi8(_mm_max_epi8(a, b), _mm_min_epi8(a, b));)
QZ_VEC_OP(std::int8_t, BIOP_MUL, return MulSatI8(a, b);)
QZ_VEC_OP(std::int8_t, BIOP_AVE, return AverageI8(a, b);)
QZ_VEC_OP(std::int8_t, BIOP_SSQ, return _mm_adds_epi8(MulSatI8(a, a), MulSatI8(b, b));)
QZ_VEC_BITWISE(std::int8_t)

QZ_VEC_OP(std::int16_t, BIOP_MIN, return _mm_min_epi16(a, b);)
QZ_VEC_OP(std::int16_t, BIOP_MAX, return _mm_max_epi16(a, b);)
QZ_VEC_OP(std::int16_t, BIOP_ADD, return _mm_adds_epi16(a, b);)
QZ_VEC_OP(std::int16_t, BIOP_DIF, return _mm_subs_epi16(a, b);)
QZ_VEC_OP(std::int16_t, BIOP_ADF, return _mm_subs_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b));)
QZ_VEC_OP(std::int16_t, BIOP_MUL, return MulSatI16(a, b);)
QZ_VEC_OP(std::int16_t, BIOP_AVE, return AverageI16(a, b);)
QZ_VEC_OP(std::int16_t, BIOP_SSQ, return _mm_adds_epi16(MulSatI16(a, a), MulSatI16(b, b));)
QZ_VEC_BITWISE(std::int16_t)

QZ_VEC_OP(std::uint32_t, BIOP_MIN, return _mm_min_epu32(a, b);)
QZ_VEC_OP(std::uint32_t, BIOP_MAX, return _mm_max_epu32(a, b);)
QZ_VEC_OP(std::uint32_t, BIOP_ADD, return _mm_add_epi32(a, b);)
QZ_VEC_OP(std::uint32_t, BIOP_DIF, return _mm_sub_epi32(a, b);)
QZ_VEC_OP(std::uint32_t, BIOP_ADF, return _mm_sub_epi32(_mm_max_epu32(a, b), _mm_min_epu32(a, b));)
QZ_VEC_OP(std::uint32_t, BIOP_MUL, return _mm_mullo_epi32(a, b);)
QZ_VEC_OP(std::uint32_t, BIOP_AVE,
          return _mm_add_epi32(_mm_add_epi32(_mm_srli_epi32(a, 1), _mm_srli_epi32(b, 1)),
                               _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi32(1)));)
QZ_VEC_OP(std::uint32_t, BIOP_SSQ,
          return _mm_add_epi32(_mm_mullo_epi32(a, a), _mm_mullo_epi32(b, b));)
QZ_VEC_BITWISE(std::uint32_t)

QZ_VEC_OP(std::int32_t, BIOP_MIN, return _mm_min_epi32(a, b);)
QZ_VEC_OP(std::int32_t, BIOP_MAX, return _mm_max_epi32(a, b);)
QZ_VEC_OP(std::int32_t, BIOP_ADD, return _mm_add_epi32(a, b);)
QZ_VEC_OP(std::int32_t, BIOP_DIF, return _mm_sub_epi32(a, b);)
QZ_VEC_OP(std::int32_t, BIOP_ADF, return _mm_sub_epi32(_mm_max_epi32(a, b), _mm_min_epi32(a, b));)
QZ_VEC_OP(std::int32_t, BIOP_MUL, return _mm_mullo_epi32(a, b);)
QZ_VEC_OP(std::int32_t, BIOP_AVE,
          return _mm_add_epi32(_mm_add_epi32(_mm_srai_epi32(a, 1), _mm_srai_epi32(b, 1)),
                               _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi32(1)));)
QZ_VEC_OP(std::int32_t, BIOP_SSQ,
          return _mm_add_epi32(_mm_mullo_epi32(a, a), _mm_mullo_epi32(b, b));)
QZ_VEC_BITWISE(std::int32_t)

QZ_VEC_OP(std::uint64_t, BIOP_MIN, return _mm_blendv_epi8(a, b, GreaterU64(a, b));)
QZ_VEC_OP(std::uint64_t, BIOP_MAX, return _mm_blendv_epi8(b, a, GreaterU64(a, b));)
QZ_VEC_OP(std::uint64_t, BIOP_ADD, return _mm_add_epi64(a, b);)
QZ_VEC_OP(std::uint64_t, BIOP_DIF, return _mm_sub_epi64(a, b);)
QZ_VEC_OP(std::uint64_t, BIOP_ADF, const __m128i gt = GreaterU64(a, b);
          return _mm_sub_epi64(_mm_blendv_epi8(b, a, gt), _mm_blendv_epi8(a, b, gt));)
QZ_VEC_OP(std::uint64_t, BIOP_AVE,
          return _mm_add_epi64(_mm_add_epi64(_mm_srli_epi64(a, 1), _mm_srli_epi64(b, 1)),
                               _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi64x(1)));)
QZ_VEC_BITWISE(std::uint64_t)

QZ_VEC_OP(std::int64_t, BIOP_MIN, return _mm_blendv_epi8(a, b, _mm_cmpgt_epi64(a, b));)
QZ_VEC_OP(std::int64_t, BIOP_MAX, return _mm_blendv_epi8(b, a, _mm_cmpgt_epi64(a, b));)
QZ_VEC_OP(std::int64_t, BIOP_ADD, return _mm_add_epi64(a, b);)
QZ_VEC_OP(std::int64_t, BIOP_DIF, return _mm_sub_epi64(a, b);)
QZ_VEC_OP(std::int64_t, BIOP_ADF, const __m128i gt = _mm_cmpgt_epi64(a, b);
          return _mm_sub_epi64(_mm_blendv_epi8(b, a, gt), _mm_blendv_epi8(a, b, gt));)
QZ_VEC_BITWISE(std::int64_t)

QZ_VEC_OP(real32_t, BIOP_MIN, return Ps(_mm_min_ps(Fl(a), Fl(b)));)
QZ_VEC_OP(real32_t, BIOP_MAX, return Ps(_mm_max_ps(Fl(a), Fl(b)));)
QZ_VEC_OP(real32_t, BIOP_ADD, return Ps(_mm_add_ps(Fl(a), Fl(b)));)
QZ_VEC_OP(real32_t, BIOP_DIF, return Ps(_mm_sub_ps(Fl(a), Fl(b)));)
QZ_VEC_OP(real32_t, BIOP_ADF, return _mm_and_si128(Ps(_mm_sub_ps(Fl(a), Fl(b))), AbsMaskF32());)
QZ_VEC_OP(real32_t, BIOP_MUL, return Ps(_mm_mul_ps(Fl(a), Fl(b)));)
QZ_VEC_OP(real32_t, BIOP_AVE, return Ps(_mm_mul_ps(_mm_add_ps(Fl(a), Fl(b)), _mm_set1_ps(0.5f)));)
QZ_VEC_OP(real32_t, BIOP_EUC,
          return Ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(Fl(a), Fl(a)), _mm_mul_ps(Fl(b), Fl(b)))));)
QZ_VEC_OP(real32_t, BIOP_DIV, return Ps(_mm_div_ps(Fl(a), Fl(b)));)
QZ_VEC_OP(real32_t, BIOP_SSQ,
          return Ps(_mm_add_ps(_mm_mul_ps(Fl(a), Fl(a)), _mm_mul_ps(Fl(b), Fl(b))));)

QZ_VEC_OP(real64_t, BIOP_MIN, return Pd(_mm_min_pd(Db(a), Db(b)));)
QZ_VEC_OP(real64_t, BIOP_MAX, return Pd(_mm_max_pd(Db(a), Db(b)));)
QZ_VEC_OP(real64_t, BIOP_ADD, return Pd(_mm_add_pd(Db(a), Db(b)));)
QZ_VEC_OP(real64_t, BIOP_DIF, return Pd(_mm_sub_pd(Db(a), Db(b)));)
QZ_VEC_OP(real64_t, BIOP_ADF, return _mm_and_si128(Pd(_mm_sub_pd(Db(a), Db(b))), AbsMaskF64());)
QZ_VEC_OP(real64_t, BIOP_MUL, return Pd(_mm_mul_pd(Db(a), Db(b)));)
QZ_VEC_OP(real64_t, BIOP_AVE, return Pd(_mm_mul_pd(_mm_add_pd(Db(a), Db(b)), _mm_set1_pd(0.5)));)
QZ_VEC_OP(real64_t, BIOP_EUC,
          return Pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(Db(a), Db(a)), _mm_mul_pd(Db(b), Db(b)))));)
QZ_VEC_OP(real64_t, BIOP_DIV, return Pd(_mm_div_pd(Db(a), Db(b)));)
QZ_VEC_OP(real64_t, BIOP_SSQ,
          return Pd(_mm_add_pd(_mm_mul_pd(Db(a), Db(a)), _mm_mul_pd(Db(b), Db(b))));)

#undef QZ_VEC_BITWISE
#undef QZ_VEC_OP

// The vector part of a row kernel: result(i) gives the vector of the samples
// from i on, which is stored at dst + i, two vectors per step while the row
// lasts, then one. With kStream the stores bypass the caches (after the
// samples before dst's first 16-byte boundary, done by one(i) one at a time);
// that spares reading in the lines of an output far larger than the caches.
// Returns the samples done; the caller finishes the row with one(i) and, after
// streaming, issues a store fence.
template <typename T, bool kStream, typename One, typename Result>
inline int VectorSteps(T* dst, int n, One one, Result result) {
  constexpr int kLanes = 16 / sizeof(T);
  int i = 0;
  const auto run = [&](auto store) {
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
      const __m128i r0 = result(i), r1 = result(i + kLanes);
      store(dst + i, r0);
      store(dst + i + kLanes, r1);
    }
    for (; i + kLanes <= n; i += kLanes) store(dst + i, result(i));
  };
  if (kStream && reinterpret_cast<std::uintptr_t>(dst) % sizeof(T) == 0) {
    for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = one(i);
    run([](T* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); });
  } else {
    run([](T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); });
  }
  return i;
}

}  // namespace
