// 128-bit row operations of the tile reduction (see tile_rows.h): 16 bytes
// per step, then the element rule. The unsigned 16- and 32-bit minimum and
// maximum and the blend take SSE4.1, the 64-bit comparison SSE4.2.

#include <immintrin.h>

#include <climits>
#include <cstdint>

#include "piximg/reduce/tile_ops.h"
#include "piximg/reduce/tile_rows.h"

namespace {

template <typename T>
struct Vector128 {
  static constexpr int kLanes = 16 / sizeof(T);
  static __m128i Load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};
template <>
struct Vector128<real32_t> {
  static constexpr int kLanes = 4;
  static __m128 Load(const real32_t* p) { return _mm_loadu_ps(p); }
  static void Store(real32_t* p, __m128 v) { _mm_storeu_ps(p, v); }
  // c[k] = column k of the four rows c[0..3].
  static void Transpose(__m128* c) { _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]); }
};
template <>
struct Vector128<real64_t> {
  static constexpr int kLanes = 2;
  static __m128d Load(const real64_t* p) { return _mm_loadu_pd(p); }
  static void Store(real64_t* p, __m128d v) { _mm_storeu_pd(p, v); }
};

template <typename T, typename Fn>
struct Lanes : Vector128<T> {
  template <typename V>
  static V Op(V a, V b) {
    return Fn{}(a, b);
  }
};

template <int kOp, typename Fn>
void Columns(std::uint8_t* out, std::int64_t out_stride, const std::uint8_t* first, std::int64_t stride,
             const std::int32_t* sizes, int width) {
  FoldColumns<kOp, Lanes<real32_t, Fn>>(out, out_stride, first, stride, sizes, width);
}

template <typename T, int kOp, typename Fn>
void Rows(T* out, const std::uint8_t* first, std::int64_t stride, std::int64_t count, int n) {
  FoldRows<T, kOp, Lanes<T, Fn>>(out, first, stride, count, n);
}

// The unsigned 64-bit order: the signed comparison of operands offset by 2^63.
inline __m128i GreaterU64(__m128i a, __m128i b) {
  const __m128i offset = _mm_set1_epi64x(INT64_MIN);
  return _mm_cmpgt_epi64(_mm_xor_si128(a, offset), _mm_xor_si128(b, offset));
}

using MinU8 = decltype([](__m128i a, __m128i b) { return _mm_min_epu8(a, b); });
using MaxU8 = decltype([](__m128i a, __m128i b) { return _mm_max_epu8(a, b); });
using AddU8 = decltype([](__m128i a, __m128i b) { return _mm_adds_epu8(a, b); });
using MinU16 = decltype([](__m128i a, __m128i b) { return _mm_min_epu16(a, b); });
using MaxU16 = decltype([](__m128i a, __m128i b) { return _mm_max_epu16(a, b); });
using AddU16 = decltype([](__m128i a, __m128i b) { return _mm_adds_epu16(a, b); });
using MinU32 = decltype([](__m128i a, __m128i b) { return _mm_min_epu32(a, b); });
using MaxU32 = decltype([](__m128i a, __m128i b) { return _mm_max_epu32(a, b); });
using AddU32 = decltype([](__m128i a, __m128i b) { return _mm_add_epi32(a, b); });
using MinU64 = decltype([](__m128i a, __m128i b) { return _mm_blendv_epi8(a, b, GreaterU64(a, b)); });
using MaxU64 = decltype([](__m128i a, __m128i b) { return _mm_blendv_epi8(a, b, GreaterU64(b, a)); });
using AddU64 = decltype([](__m128i a, __m128i b) { return _mm_add_epi64(a, b); });
// minps and maxps as the shared single-precision row kernels use them: the
// second operand unless the running value is strictly smaller (larger).
using MinR32 = decltype([](__m128 a, __m128 b) { return _mm_min_ps(a, b); });
using MaxR32 = decltype([](__m128 a, __m128 b) { return _mm_max_ps(a, b); });
using AddR32 = decltype([](__m128 a, __m128 b) { return _mm_add_ps(a, b); });
// minpd and maxpd give their second operand unless the first is strictly
// smaller (larger): with the newer row first that is the element rule,
// NaN included.
using MinR64 = decltype([](__m128d a, __m128d b) { return _mm_min_pd(b, a); });
using MaxR64 = decltype([](__m128d a, __m128d b) { return _mm_max_pd(b, a); });
using AddR64 = decltype([](__m128d a, __m128d b) { return _mm_add_pd(a, b); });

}  // namespace

namespace piximg_sse {

const TileRowKernels kTileRows = {
    {Rows<std::uint8_t, COOP_MIN, MinU8>, Rows<std::uint8_t, COOP_MAX, MaxU8>,
     Rows<std::uint8_t, COOP_ADD, AddU8>},
    {Rows<std::uint16_t, COOP_MIN, MinU16>, Rows<std::uint16_t, COOP_MAX, MaxU16>,
     Rows<std::uint16_t, COOP_ADD, AddU16>},
    {Rows<std::uint32_t, COOP_MIN, MinU32>, Rows<std::uint32_t, COOP_MAX, MaxU32>,
     Rows<std::uint32_t, COOP_ADD, AddU32>},
    {Rows<std::uint64_t, COOP_MIN, MinU64>, Rows<std::uint64_t, COOP_MAX, MaxU64>,
     Rows<std::uint64_t, COOP_ADD, AddU64>},
    {Rows<real32_t, COOP_MIN, MinR32>, Rows<real32_t, COOP_MAX, MaxR32>,
     Rows<real32_t, COOP_ADD, AddR32>},
    {Rows<real64_t, COOP_MIN, MinR64>, Rows<real64_t, COOP_MAX, MaxR64>,
     Rows<real64_t, COOP_ADD, AddR64>},
    {4, Columns<COOP_MIN, MinR32>, Columns<COOP_MAX, MaxR32>, Columns<COOP_ADD, AddR32>},
};

}  // namespace piximg_sse
