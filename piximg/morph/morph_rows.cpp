// The morphology row kernels: their 128-bit routines, the chooser of the
// table, and the running-window scheme over row lists that every wide window
// of the family uses.

#include "piximg/morph/morph_rows.h"

#include <nmmintrin.h>

#include <cstring>

#include "piximg/internal/kernel_table.h"
#include "piximg/morph/row_kernels_impl.h"

namespace {

// 128-bit registers of each sample type (SSE4.1 minima of 8-, 16- and 32-bit
// integers, SSE4.2's 64-bit comparison).
template <typename T>
struct Sse;

template <typename T>
struct SseInt {
  using R = __m128i;
  static constexpr int kLanes = 16 / sizeof(T);
  static R Load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(T* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

#define QZ_SSE_INT(type, min, max)                         \
  template <>                                              \
  struct Sse<type> : SseInt<type> {             \
    using T = type;                                        \
    static R Min(R a, R b) { return min(a, b); }           \
    static R Max(R a, R b) { return max(a, b); }           \
  };
QZ_SSE_INT(std::uint8_t, _mm_min_epu8, _mm_max_epu8)
QZ_SSE_INT(std::int8_t, _mm_min_epi8, _mm_max_epi8)
QZ_SSE_INT(std::uint16_t, _mm_min_epu16, _mm_max_epu16)
QZ_SSE_INT(std::int16_t, _mm_min_epi16, _mm_max_epi16)
QZ_SSE_INT(std::uint32_t, _mm_min_epu32, _mm_max_epu32)
QZ_SSE_INT(std::int32_t, _mm_min_epi32, _mm_max_epi32)
#undef QZ_SSE_INT

// 64-bit integers: a comparison and a blend; unsigned samples compare with
// their top bits flipped.
template <typename T64, bool kUnsigned>
struct Sse64 : SseInt<T64> {
  using T = T64;
  using R = __m128i;
  static R Greater(R a, R b) {
    if constexpr (kUnsigned) {
      const R flip = _mm_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
      return _mm_cmpgt_epi64(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip));
    } else {
      return _mm_cmpgt_epi64(a, b);
    }
  }
  static R Min(R a, R b) { return _mm_blendv_epi8(a, b, Greater(a, b)); }
  static R Max(R a, R b) { return _mm_blendv_epi8(b, a, Greater(a, b)); }
};
template <>
struct Sse<std::uint64_t> : Sse64<std::uint64_t, true> {};
template <>
struct Sse<std::int64_t> : Sse64<std::int64_t, false> {};

template <>
struct Sse<real32_t> {
  using T = real32_t;
  using R = __m128;
  static constexpr int kLanes = 4;
  static R Load(const T* p) { return _mm_loadu_ps(p); }
  static void Store(T* p, R v) { _mm_storeu_ps(p, v); }
  static R Min(R a, R b) { return _mm_min_ps(a, b); }
  static R Max(R a, R b) { return _mm_max_ps(a, b); }
};

template <>
struct Sse<real64_t> {
  using T = real64_t;
  using R = __m128d;
  static constexpr int kLanes = 2;
  static R Load(const T* p) { return _mm_loadu_pd(p); }
  static void Store(T* p, R v) { _mm_storeu_pd(p, v); }
  static R Min(R a, R b) { return _mm_min_pd(a, b); }
  static R Max(R a, R b) { return _mm_max_pd(a, b); }
};

template <typename T>
constexpr MorphRowKernels<T> kSseTable = MakeMorphRowKernels<Sse, T>();

// The running-window scheme: blocks of 2 wing rows, a forward running extreme
// (prefix) and a backward one (suffix) inside each block, then every output
// from one prefix and one suffix row, or a copy of one of them where the
// window is clipped by an end of the sequence. Arguments are valid.
template <typename T>
void RunningWindow(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                   int count, int wing, bool max) {
  auto* const op = MorphRows<T>().rows[max ? 1 : 0];
  const std::size_t bytes = static_cast<std::size_t>(len) * sizeof(T);
  const auto copy = [bytes](T* to, const T* from) {
    if (bytes != 0) std::memcpy(to, from, bytes);
  };
  const int block = 2 * wing;
  for (int s = 0; s < count; s += block) {
    const int n = count - s > block ? block : count - s;
    RunningBlock(prefix + s, suffix + s, src + s, len, n, max);
  }
  if (count > block) {
    // The last block starts at last; windows ending in it and starting in the
    // block before take that block's whole prefix.
    const int last = (count - 1) / block * block;
    const int mixed_end = last + wing < count ? last + wing : count;
    for (int i = 0; i < wing; ++i) copy(out[i], prefix[i + wing]);
    for (int i = wing; i < count - wing; ++i) op(out[i], prefix[i + wing], suffix[i - wing], len);
    for (int i = count - wing; i < mixed_end; ++i) op(out[i], prefix[count - 1], suffix[i - wing], len);
    for (int i = mixed_end; i < count; ++i) copy(out[i], suffix[i - wing]);
  } else {
    const int whole_begin = count - wing > 0 ? count - wing : 0;
    const int whole_end = wing < count ? wing : count;
    for (int i = 0; i < count - wing; ++i) copy(out[i], prefix[i + wing]);
    for (int i = whole_begin; i < whole_end; ++i) copy(out[i], suffix[0]);
    for (int i = wing; i < count; ++i) copy(out[i], suffix[i - wing]);
  }
}

template <typename T>
int CheckedWindow(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                  int count, int wing, bool max) {
  if (out == nullptr || src == nullptr || prefix == nullptr || suffix == nullptr) return -1;
  if (len < 0 || count < 0 || wing < 1) return -1;
  RunningWindow(out, src, prefix, suffix, len, count, wing, max);
  return 0;
}

}  // namespace

template <typename T>
const MorphRowKernels<T>& MorphRowsSse() {
  return kSseTable<T>;
}

template <typename T>
const MorphRowKernels<T>& MorphRows() {
  return piximg_internal::ForThisCpu(MorphRowsSse<T>(), MorphRowsAvx2<T>());
}

template <typename T>
void RunningBlock(T* const* prefix, T* const* suffix, const T* const* src, int len, int n, bool max) {
  auto* const op = MorphRows<T>().rows[max ? 1 : 0];
  const std::size_t bytes = static_cast<std::size_t>(len) * sizeof(T);
  if (n == 0 || bytes == 0) return;
  std::memcpy(prefix[0], src[0], bytes);
  for (int i = 1; i < n; ++i) op(prefix[i], prefix[i - 1], src[i], len);
  std::memcpy(suffix[n - 1], src[n - 1], bytes);
  for (int i = n - 2; i >= 0; --i) op(suffix[i], suffix[i + 1], src[i], len);
}

template <typename T>
void MinOfRows(int len, int n, const T* row0, T* dst, const T* const* rows) {
  MorphRows<T>().fold[0](len, n, row0, dst, rows);
}
template <typename T>
void MaxOfRows(int len, int n, const T* row0, T* dst, const T* const* rows) {
  MorphRows<T>().fold[1](len, n, row0, dst, rows);
}

template <typename T>
void PairedMinOfRows(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                     T* out_second, const T* const* rows) {
  MorphRows<T>().paired[0](width, n, row0, row1, row_n, out_first, out_second, rows);
}
template <typename T>
void PairedMaxOfRows(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                     T* out_second, const T* const* rows) {
  MorphRows<T>().paired[1](width, n, row0, row1, row_n, out_first, out_second, rows);
}

template <typename T>
int WindowMinRow(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                 int count, int wing) {
  return CheckedWindow(out, src, prefix, suffix, len, count, wing, false);
}
template <typename T>
int WindowMaxRow(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                 int count, int wing) {
  return CheckedWindow(out, src, prefix, suffix, len, count, wing, true);
}

template <typename T>
int SlidingMinRows(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                   int count, int wing) {
  if (wing < 1) return -1;
  RunningWindow(out, src, prefix, suffix, len, count, wing, false);
  return 0;
}
template <typename T>
int SlidingMaxRows(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                   int count, int wing) {
  if (wing < 1) return -1;
  RunningWindow(out, src, prefix, suffix, len, count, wing, true);
  return 0;
}

#define QZ_MORPH_ROWS(T)                                                                          \
  template const MorphRowKernels<T>& MorphRowsSse<T>();                                           \
  template const MorphRowKernels<T>& MorphRows<T>();                                              \
  template void RunningBlock<T>(T* const*, T* const*, const T* const*, int, int, bool);           \
  template void MinOfRows<T>(int, int, const T*, T*, const T* const*);                           \
  template void MaxOfRows<T>(int, int, const T*, T*, const T* const*);                           \
  template void PairedMinOfRows<T>(int, int, const T*, const T*, const T*, T*, T*, const T* const*); \
  template void PairedMaxOfRows<T>(int, int, const T*, const T*, const T*, T*, T*, const T* const*); \
  template int WindowMinRow<T>(T* const*, const T* const*, T* const*, T* const*, int, int, int);  \
  template int WindowMaxRow<T>(T* const*, const T* const*, T* const*, T* const*, int, int, int);  \
  template int SlidingMinRows<T>(T* const*, const T* const*, T* const*, T* const*, int, int, int); \
  template int SlidingMaxRows<T>(T* const*, const T* const*, T* const*, T* const*, int, int, int);
QZ_MORPH_ROWS(std::uint8_t)
QZ_MORPH_ROWS(std::uint16_t)
QZ_MORPH_ROWS(std::uint32_t)
QZ_MORPH_ROWS(std::uint64_t)
QZ_MORPH_ROWS(std::int8_t)
QZ_MORPH_ROWS(std::int16_t)
QZ_MORPH_ROWS(std::int32_t)
QZ_MORPH_ROWS(std::int64_t)
QZ_MORPH_ROWS(real32_t)
QZ_MORPH_ROWS(real64_t)
#undef QZ_MORPH_ROWS
