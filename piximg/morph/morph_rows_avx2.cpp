// 256-bit twins of the morphology row routines (see morph_rows.h).

#include <immintrin.h>

#include "piximg/morph/morph_rows.h"
#include "piximg/morph/row_kernels_impl.h"

namespace {

template <typename T>
struct Avx2;

template <typename T>
struct Avx2Int {
  using R = __m256i;
  static constexpr int kLanes = 32 / sizeof(T);
  static R Load(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(T* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

#define QZ_AVX2_INT(type, min, max)                \
  template <>                                      \
  struct Avx2<type> : Avx2Int<type> {              \
    using T = type;                                \
    static R Min(R a, R b) { return min(a, b); }   \
    static R Max(R a, R b) { return max(a, b); }   \
  };
QZ_AVX2_INT(std::uint8_t, _mm256_min_epu8, _mm256_max_epu8)
QZ_AVX2_INT(std::int8_t, _mm256_min_epi8, _mm256_max_epi8)
QZ_AVX2_INT(std::uint16_t, _mm256_min_epu16, _mm256_max_epu16)
QZ_AVX2_INT(std::int16_t, _mm256_min_epi16, _mm256_max_epi16)
QZ_AVX2_INT(std::uint32_t, _mm256_min_epu32, _mm256_max_epu32)
QZ_AVX2_INT(std::int32_t, _mm256_min_epi32, _mm256_max_epi32)
#undef QZ_AVX2_INT

template <typename T64, bool kUnsigned>
struct Avx2For64 : Avx2Int<T64> {
  using T = T64;
  using R = __m256i;
  static R Greater(R a, R b) {
    if constexpr (kUnsigned) {
      const R flip = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
      return _mm256_cmpgt_epi64(_mm256_xor_si256(a, flip), _mm256_xor_si256(b, flip));
    } else {
      return _mm256_cmpgt_epi64(a, b);
    }
  }
  static R Min(R a, R b) { return _mm256_blendv_epi8(a, b, Greater(a, b)); }
  static R Max(R a, R b) { return _mm256_blendv_epi8(b, a, Greater(a, b)); }
};
template <>
struct Avx2<std::uint64_t> : Avx2For64<std::uint64_t, true> {};
template <>
struct Avx2<std::int64_t> : Avx2For64<std::int64_t, false> {};

template <>
struct Avx2<real32_t> {
  using T = real32_t;
  using R = __m256;
  static constexpr int kLanes = 8;
  static R Load(const T* p) { return _mm256_loadu_ps(p); }
  static void Store(T* p, R v) { _mm256_storeu_ps(p, v); }
  static R Min(R a, R b) { return _mm256_min_ps(a, b); }
  static R Max(R a, R b) { return _mm256_max_ps(a, b); }
};

template <>
struct Avx2<real64_t> {
  using T = real64_t;
  using R = __m256d;
  static constexpr int kLanes = 4;
  static R Load(const T* p) { return _mm256_loadu_pd(p); }
  static void Store(T* p, R v) { _mm256_storeu_pd(p, v); }
  static R Min(R a, R b) { return _mm256_min_pd(a, b); }
  static R Max(R a, R b) { return _mm256_max_pd(a, b); }
};

template <typename T>
constexpr MorphRowKernels<T> kAvx2Table = MakeMorphRowKernels<Avx2, T>();

}  // namespace

template <typename T>
const MorphRowKernels<T>& MorphRowsAvx2() {
  return kAvx2Table<T>;
}

template const MorphRowKernels<std::uint8_t>& MorphRowsAvx2<std::uint8_t>();
template const MorphRowKernels<std::uint16_t>& MorphRowsAvx2<std::uint16_t>();
template const MorphRowKernels<std::uint32_t>& MorphRowsAvx2<std::uint32_t>();
template const MorphRowKernels<std::uint64_t>& MorphRowsAvx2<std::uint64_t>();
template const MorphRowKernels<std::int8_t>& MorphRowsAvx2<std::int8_t>();
template const MorphRowKernels<std::int16_t>& MorphRowsAvx2<std::int16_t>();
template const MorphRowKernels<std::int32_t>& MorphRowsAvx2<std::int32_t>();
template const MorphRowKernels<std::int64_t>& MorphRowsAvx2<std::int64_t>();
template const MorphRowKernels<real32_t>& MorphRowsAvx2<real32_t>();
template const MorphRowKernels<real64_t>& MorphRowsAvx2<real64_t>();
