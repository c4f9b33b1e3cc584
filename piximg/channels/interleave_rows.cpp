// 128-bit row kernels of the direct interleave paths, sixteen pixels a step.
// Three channels move by byte shuffles (each output block gathers its bytes
// from the three inputs); four channels by byte and word unpacking one way
// and a channel regrouping plus a 4 x 4 transposition of 32-bit words the
// other way.

#include <immintrin.h>

#include "piximg/channels/interleave_rows.h"

#include "piximg/internal/kernel_table.h"

namespace {

__m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
__m128i Mask(const std::int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }
void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The three shuffles that gather one output vector, held in registers.
struct Shuffles3 {
  __m128i m[3];
  explicit Shuffles3(const std::int8_t (&t)[3][16]) : m{Mask(t[0]), Mask(t[1]), Mask(t[2])} {}
};

__m128i Gather3(__m128i a, __m128i b, __m128i c, const Shuffles3& s) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, s.m[0]), _mm_shuffle_epi8(b, s.m[1])),
                      _mm_shuffle_epi8(c, s.m[2]));
}

// step(x) for x = 0, 16, ... while 16 pixels fit, then the last pixels as
// one more whole step that overlaps the previous one; returns the first pixel
// left to the caller's scalar loop (n when none is).
template <typename Step>
int RunSteps(int n, Step step) {
  int x = 0;
  for (; x + 16 <= n; x += 16) step(x);
  if (x < n && n >= 16) {
    step(n - 16);
    return n;
  }
  return x;
}

}  // namespace

namespace piximg_sse {

void InterleaveRow3Uint8(std::uint8_t* dst, const std::uint8_t* const planes[3], int n) {
  const std::uint8_t *p0 = planes[0], *p1 = planes[1], *p2 = planes[2];
  const Shuffles3 s0(kInterleaveMasks3.join[0]), s1(kInterleaveMasks3.join[1]),
      s2(kInterleaveMasks3.join[2]);
  const auto step = [&](int x) {
    const __m128i a = Load(p0 + x), b = Load(p1 + x), c = Load(p2 + x);
    Store(dst + 3 * x, Gather3(a, b, c, s0));
    Store(dst + 3 * x + 16, Gather3(a, b, c, s1));
    Store(dst + 3 * x + 32, Gather3(a, b, c, s2));
  };
  for (int x = RunSteps(n, step); x < n; ++x) {
    dst[3 * x] = p0[x];
    dst[3 * x + 1] = p1[x];
    dst[3 * x + 2] = p2[x];
  }
}

void DeinterleaveRow3Uint8(std::uint8_t* const planes[3], const std::uint8_t* src, int n) {
  std::uint8_t *p0 = planes[0], *p1 = planes[1], *p2 = planes[2];
  const Shuffles3 s0(kInterleaveMasks3.split[0]), s1(kInterleaveMasks3.split[1]),
      s2(kInterleaveMasks3.split[2]);
  const auto step = [&](int x) {
    const std::uint8_t* s = src + 3 * x;
    const __m128i v0 = Load(s), v1 = Load(s + 16), v2 = Load(s + 32);
    Store(p0 + x, Gather3(v0, v1, v2, s0));
    Store(p1 + x, Gather3(v0, v1, v2, s1));
    Store(p2 + x, Gather3(v0, v1, v2, s2));
  };
  for (int x = RunSteps(n, step); x < n; ++x)
    for (int ch = 0; ch < 3; ++ch) planes[ch][x] = src[3 * x + ch];
}

namespace {

// Streaming stores bypass the caches (see the 256-bit twin); 16-byte aligned
// addresses only.
template <bool kStream>
void StoreOut(void* p, __m128i v) {
  if constexpr (kStream)
    _mm_stream_si128(static_cast<__m128i*>(p), v);
  else
    Store(p, v);
}

template <bool kStream>
inline void Interleave4Step(std::uint8_t* o, const std::uint8_t* const planes[4], int x) {
  const __m128i a = Load(planes[0] + x), b = Load(planes[1] + x), c = Load(planes[2] + x),
                d = Load(planes[3] + x);
  const __m128i ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
  const __m128i cd_lo = _mm_unpacklo_epi8(c, d), cd_hi = _mm_unpackhi_epi8(c, d);
  StoreOut<kStream>(o, _mm_unpacklo_epi16(ab_lo, cd_lo));
  StoreOut<kStream>(o + 16, _mm_unpackhi_epi16(ab_lo, cd_lo));
  StoreOut<kStream>(o + 32, _mm_unpacklo_epi16(ab_hi, cd_hi));
  StoreOut<kStream>(o + 48, _mm_unpackhi_epi16(ab_hi, cd_hi));
}

void Interleave4Tail(std::uint8_t* dst, const std::uint8_t* const planes[4], int x, int n) {
  for (; x < n; ++x) {
    dst[4 * x] = planes[0][x];
    dst[4 * x + 1] = planes[1][x];
    dst[4 * x + 2] = planes[2][x];
    dst[4 * x + 3] = planes[3][x];
  }
}

}  // namespace

void InterleaveRow4Uint8(std::uint8_t* dst, const std::uint8_t* const planes[4], int n) {
  const int x = RunSteps(n, [&](int at) { Interleave4Step<false>(dst + 4 * at, planes, at); });
  Interleave4Tail(dst, planes, x, n);
}

void InterleaveRow4Uint8Streaming(std::uint8_t* dst, const std::uint8_t* const planes[4], int n) {
  if (reinterpret_cast<std::uintptr_t>(dst) % 16 != 0) return InterleaveRow4Uint8(dst, planes, n);
  int x = 0;
  for (; x + 16 <= n; x += 16) Interleave4Step<true>(dst + 4 * x, planes, x);
  // The last pixels as one more whole step that overlaps the previous one,
  // through the caches (its address need not be aligned).
  if (x < n && n >= 16) {
    Interleave4Step<false>(dst + 4 * (n - 16), planes, n - 16);
    x = n;
  }
  Interleave4Tail(dst, planes, x, n);
}

void DeinterleaveRow4Uint8(std::uint8_t* const planes[4], const std::uint8_t* src, int n) {
  const __m128i group = Mask(kGroupChannels4);
  const auto step = [&](int x) {
    const std::uint8_t* s = src + 4 * x;
    // Each block: four pixels regrouped to a0-3 b0-3 c0-3 d0-3.
    const __m128i t0 = _mm_shuffle_epi8(Load(s), group);
    const __m128i t1 = _mm_shuffle_epi8(Load(s + 16), group);
    const __m128i t2 = _mm_shuffle_epi8(Load(s + 32), group);
    const __m128i t3 = _mm_shuffle_epi8(Load(s + 48), group);
    const __m128i ab01 = _mm_unpacklo_epi32(t0, t1), cd01 = _mm_unpackhi_epi32(t0, t1);
    const __m128i ab23 = _mm_unpacklo_epi32(t2, t3), cd23 = _mm_unpackhi_epi32(t2, t3);
    Store(planes[0] + x, _mm_unpacklo_epi64(ab01, ab23));
    Store(planes[1] + x, _mm_unpackhi_epi64(ab01, ab23));
    Store(planes[2] + x, _mm_unpacklo_epi64(cd01, cd23));
    Store(planes[3] + x, _mm_unpackhi_epi64(cd01, cd23));
  };
  for (int x = RunSteps(n, step); x < n; ++x)
    for (int ch = 0; ch < 4; ++ch) planes[ch][x] = src[4 * x + ch];
}

}  // namespace piximg_sse

const InterleaveRowKernels& InterleaveRows() {
  static constexpr InterleaveRowKernels kSse{
      piximg_sse::InterleaveRow3Uint8, piximg_sse::InterleaveRow4Uint8, piximg_sse::InterleaveRow4Uint8Streaming,
      piximg_sse::DeinterleaveRow3Uint8, piximg_sse::DeinterleaveRow4Uint8};
  static constexpr InterleaveRowKernels kAvx2{InterleaveRow3Uint8, InterleaveRow4Uint8, InterleaveRow4Uint8Streaming,
                                              DeinterleaveRow3Uint8, DeinterleaveRow4Uint8};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
