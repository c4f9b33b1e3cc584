// 256-bit row kernels of the direct interleave paths, thirty-two pixels a
// step. Byte shuffles and unpacks work inside 128-bit lanes, so the data is
// arranged for each lane to hold sixteen consecutive pixels (three channels)
// or the results are put back in order by lane permutations (four channels).

#include <immintrin.h>

#include "piximg/channels/interleave_rows.h"

namespace {

__m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
// Two 16-byte blocks in the low and the high lane.
__m256i LoadPair(const std::uint8_t* lo, const std::uint8_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}
__m256i Mask(const std::int8_t* m) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}
void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// The three shuffles that gather one output vector, held in registers.
struct Shuffles3 {
  __m256i m[3];
  explicit Shuffles3(const std::int8_t (&t)[3][16]) : m{Mask(t[0]), Mask(t[1]), Mask(t[2])} {}
};

__m256i Gather3(__m256i a, __m256i b, __m256i c, const Shuffles3& s) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(a, s.m[0]), _mm256_shuffle_epi8(b, s.m[1])),
      _mm256_shuffle_epi8(c, s.m[2]));
}

// step(x) for x = 0, 32, ... while 32 pixels fit, then the last pixels as
// one more whole step that overlaps the previous one; returns the first pixel
// left to the caller's scalar loop (n when none is).
template <typename Step>
int RunSteps(int n, Step step) {
  int x = 0;
  for (; x + 32 <= n; x += 32) step(x);
  if (x < n && n >= 32) {
    step(n - 32);
    return n;
  }
  return x;
}

}  // namespace

void InterleaveRow3Uint8(std::uint8_t* dst, const std::uint8_t* const planes[3], int n) {
  const std::uint8_t *p0 = planes[0], *p1 = planes[1], *p2 = planes[2];
  const Shuffles3 s0(kInterleaveMasks3.join[0]), s1(kInterleaveMasks3.join[1]),
      s2(kInterleaveMasks3.join[2]);
  const auto step = [&](int x) {
    // Lane 0 holds pixels x .. x + 15, lane 1 the next sixteen.
    const __m256i a = Load(p0 + x), b = Load(p1 + x), c = Load(p2 + x);
    const __m256i r0 = Gather3(a, b, c, s0);
    const __m256i r1 = Gather3(a, b, c, s1);
    const __m256i r2 = Gather3(a, b, c, s2);
    std::uint8_t* o = dst + 3 * x;
    Store(o, _mm256_permute2x128_si256(r0, r1, 0x20));
    Store(o + 32, _mm256_permute2x128_si256(r2, r0, 0x30));
    Store(o + 64, _mm256_permute2x128_si256(r1, r2, 0x31));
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
    // Lane 0 takes the 48 bytes of pixels x .. x + 15, lane 1 the next 48.
    const std::uint8_t* s = src + 3 * x;
    const __m256i v0 = LoadPair(s, s + 48);
    const __m256i v1 = LoadPair(s + 16, s + 64);
    const __m256i v2 = LoadPair(s + 32, s + 80);
    Store(p0 + x, Gather3(v0, v1, v2, s0));
    Store(p1 + x, Gather3(v0, v1, v2, s1));
    Store(p2 + x, Gather3(v0, v1, v2, s2));
  };
  for (int x = RunSteps(n, step); x < n; ++x)
    for (int ch = 0; ch < 3; ++ch) planes[ch][x] = src[3 * x + ch];
}

namespace {

// Streaming stores bypass the caches: an image far larger than them would
// otherwise be read into them (and evict everything else) only to be
// overwritten. They need 16-byte aligned addresses.
template <bool kStream>
void StoreOut(void* p, __m256i v) {
  if constexpr (kStream) {
    _mm_stream_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    _mm_stream_si128(static_cast<__m128i*>(p) + 1, _mm256_extracti128_si256(v, 1));
  } else {
    Store(p, v);
  }
}

template <bool kStream>
inline void Interleave4Step(std::uint8_t* o, const std::uint8_t* const planes[4], int x) {
  const __m256i a = Load(planes[0] + x), b = Load(planes[1] + x), c = Load(planes[2] + x),
                d = Load(planes[3] + x);
  const __m256i ab_lo = _mm256_unpacklo_epi8(a, b), ab_hi = _mm256_unpackhi_epi8(a, b);
  const __m256i cd_lo = _mm256_unpacklo_epi8(c, d), cd_hi = _mm256_unpackhi_epi8(c, d);
  // Pixels (lane 0 | lane 1): q0 0-3 | 16-19, q1 4-7 | 20-23, q2 8-11 | 24-27, q3 12-15 | 28-31.
  const __m256i q0 = _mm256_unpacklo_epi16(ab_lo, cd_lo);
  const __m256i q1 = _mm256_unpackhi_epi16(ab_lo, cd_lo);
  const __m256i q2 = _mm256_unpacklo_epi16(ab_hi, cd_hi);
  const __m256i q3 = _mm256_unpackhi_epi16(ab_hi, cd_hi);
  StoreOut<kStream>(o, _mm256_permute2x128_si256(q0, q1, 0x20));
  StoreOut<kStream>(o + 32, _mm256_permute2x128_si256(q2, q3, 0x20));
  StoreOut<kStream>(o + 64, _mm256_permute2x128_si256(q0, q1, 0x31));
  StoreOut<kStream>(o + 96, _mm256_permute2x128_si256(q2, q3, 0x31));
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
  for (; x + 32 <= n; x += 32) Interleave4Step<true>(dst + 4 * x, planes, x);
  // The last pixels as one more whole step that overlaps the previous one,
  // through the caches (its address need not be aligned).
  if (x < n && n >= 32) {
    Interleave4Step<false>(dst + 4 * (n - 32), planes, n - 32);
    x = n;
  }
  Interleave4Tail(dst, planes, x, n);
}

void DeinterleaveRow4Uint8(std::uint8_t* const planes[4], const std::uint8_t* src, int n) {
  const __m256i group = Mask(kGroupChannels4);
  // After the in-lane steps a channel's 32-bit groups hold pixels
  // 0-3, 8-11, 16-19, 24-27 | 4-7, 12-15, 20-23, 28-31.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const auto step = [&](int x) {
    const std::uint8_t* s = src + 4 * x;
    const __m256i t0 = _mm256_shuffle_epi8(Load(s), group);
    const __m256i t1 = _mm256_shuffle_epi8(Load(s + 32), group);
    const __m256i t2 = _mm256_shuffle_epi8(Load(s + 64), group);
    const __m256i t3 = _mm256_shuffle_epi8(Load(s + 96), group);
    const __m256i ab01 = _mm256_unpacklo_epi32(t0, t1), cd01 = _mm256_unpackhi_epi32(t0, t1);
    const __m256i ab23 = _mm256_unpacklo_epi32(t2, t3), cd23 = _mm256_unpackhi_epi32(t2, t3);
    Store(planes[0] + x, _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(ab01, ab23), order));
    Store(planes[1] + x, _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(ab01, ab23), order));
    Store(planes[2] + x, _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(cd01, cd23), order));
    Store(planes[3] + x, _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(cd01, cd23), order));
  };
  for (int x = RunSteps(n, step); x < n; ++x)
    for (int ch = 0; ch < 4; ++ch) planes[ch][x] = src[4 * x + ch];
}
