// 256-bit row operations of the tile reduction (see tile_rows.h): 32 bytes
// per step, then the element rule; only entered after piximg::CpuHasAvx2()
// returned true.

#include <immintrin.h>

#include <climits>
#include <cstdint>

#include "piximg/reduce/tile_ops.h"
#include "piximg/reduce/tile_rows.h"

namespace {

template <typename T>
struct Vector256 {
  static constexpr int kLanes = 32 / sizeof(T);
  static __m256i Load(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(T* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};
template <>
struct Vector256<real32_t> {
  static constexpr int kLanes = 8;
  static __m256 Load(const real32_t* p) { return _mm256_loadu_ps(p); }
  static void Store(real32_t* p, __m256 v) { _mm256_storeu_ps(p, v); }
  // c[k] = column k of the eight rows c[0..7].
  static void Transpose(__m256* c) {
    const __m256 t0 = _mm256_unpacklo_ps(c[0], c[1]), t1 = _mm256_unpackhi_ps(c[0], c[1]);
    const __m256 t2 = _mm256_unpacklo_ps(c[2], c[3]), t3 = _mm256_unpackhi_ps(c[2], c[3]);
    const __m256 t4 = _mm256_unpacklo_ps(c[4], c[5]), t5 = _mm256_unpackhi_ps(c[4], c[5]);
    const __m256 t6 = _mm256_unpacklo_ps(c[6], c[7]), t7 = _mm256_unpackhi_ps(c[6], c[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    c[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    c[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    c[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    c[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    c[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    c[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    c[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    c[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
  }
};
template <>
struct Vector256<real64_t> {
  static constexpr int kLanes = 4;
  static __m256d Load(const real64_t* p) { return _mm256_loadu_pd(p); }
  static void Store(real64_t* p, __m256d v) { _mm256_storeu_pd(p, v); }
};

template <typename T, typename Fn>
struct Lanes : Vector256<T> {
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
inline __m256i GreaterU64(__m256i a, __m256i b) {
  const __m256i offset = _mm256_set1_epi64x(INT64_MIN);
  return _mm256_cmpgt_epi64(_mm256_xor_si256(a, offset), _mm256_xor_si256(b, offset));
}

using MinU8 = decltype([](__m256i a, __m256i b) { return _mm256_min_epu8(a, b); });
using MaxU8 = decltype([](__m256i a, __m256i b) { return _mm256_max_epu8(a, b); });
using AddU8 = decltype([](__m256i a, __m256i b) { return _mm256_adds_epu8(a, b); });
using MinU16 = decltype([](__m256i a, __m256i b) { return _mm256_min_epu16(a, b); });
using MaxU16 = decltype([](__m256i a, __m256i b) { return _mm256_max_epu16(a, b); });
using AddU16 = decltype([](__m256i a, __m256i b) { return _mm256_adds_epu16(a, b); });
using MinU32 = decltype([](__m256i a, __m256i b) { return _mm256_min_epu32(a, b); });
using MaxU32 = decltype([](__m256i a, __m256i b) { return _mm256_max_epu32(a, b); });
using AddU32 = decltype([](__m256i a, __m256i b) { return _mm256_add_epi32(a, b); });
using MinU64 = decltype([](__m256i a, __m256i b) { return _mm256_blendv_epi8(a, b, GreaterU64(a, b)); });
using MaxU64 = decltype([](__m256i a, __m256i b) { return _mm256_blendv_epi8(a, b, GreaterU64(b, a)); });
using AddU64 = decltype([](__m256i a, __m256i b) { return _mm256_add_epi64(a, b); });
// minps and maxps as the shared single-precision row kernels use them: the
// second operand unless the running value is strictly smaller (larger).
using MinR32 = decltype([](__m256 a, __m256 b) { return _mm256_min_ps(a, b); });
using MaxR32 = decltype([](__m256 a, __m256 b) { return _mm256_max_ps(a, b); });
using AddR32 = decltype([](__m256 a, __m256 b) { return _mm256_add_ps(a, b); });
// minpd and maxpd give their second operand unless the first is strictly
// smaller (larger): with the newer row first that is the element rule,
// NaN included.
using MinR64 = decltype([](__m256d a, __m256d b) { return _mm256_min_pd(b, a); });
using MaxR64 = decltype([](__m256d a, __m256d b) { return _mm256_max_pd(b, a); });
using AddR64 = decltype([](__m256d a, __m256d b) { return _mm256_add_pd(a, b); });

}  // namespace

const TileRowKernels kTileRowsAvx2 = {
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
    {8, Columns<COOP_MIN, MinR32>, Columns<COOP_MAX, MaxR32>, Columns<COOP_ADD, AddR32>},
};

