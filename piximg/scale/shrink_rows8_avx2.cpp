// 256-bit row kernels of the 8-bit area shrink: the steps of the 128-bit
// kernels on thirty-two outputs at a time. In-lane horizontal adds and packs
// leave the outputs in a lane-shuffled order that one permutation restores.
// By three, lane 0 of each vector takes groups 0, 1, 4, 5 and lane 1 groups 2,
// 3, 6, 7, so that the packed quarters come out as 0, 2, 1, 3.

#include <immintrin.h>

#include "piximg/scale/shrink_rows8.h"

namespace {

inline __m256i Load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

template <typename Step, typename One>
inline void Walk(int n, int width, Step step, One one) {
  int i = 0;
  for (; i + width <= n; i += width) step(i);
  if (i < n && n >= width) {
    step(n - width);
    return;
  }
  for (; i < n; ++i) one(i);
}

}  // namespace

void ShrinkRowBy2Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const auto pairs = [&](__m256i v) {
    return _mm256_avg_epu16(_mm256_and_si256(v, low), _mm256_srli_epi16(v, 8));
  };
  Walk(
      n, 32,
      [&](int i) {
        const std::uint8_t* s = src + 2 * i;
        const __m256i packed = _mm256_packus_epi16(pairs(Load(s)), pairs(Load(s + 32)));
        Store(dst + i, _mm256_permute4x64_epi64(packed, 0xD8));
      },
      [&](int i) { dst[i] = static_cast<std::uint8_t>((src[2 * i] + src[2 * i + 1] + 1) >> 1); });
}

void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m128i pick128 = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i pick_late128 =
      _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i pick = _mm256_broadcastsi128_si256(pick128);
  // The last group is loaded four bytes early so that no load passes the row.
  const __m256i pick_last =
      _mm256_inserti128_si256(_mm256_castsi128_si256(pick128), pick_late128, 1);
  const __m256i ones8 = _mm256_set1_epi8(1);
  const __m256i one16 = _mm256_set1_epi16(1);
  const __m256i third = _mm256_set1_epi16(21846);
  Walk(
      n, 32,
      [&](int i) {
        const std::uint8_t* s = src + 3 * i;
        const auto pair = [s](int lo, int hi) {
          return _mm256_inserti128_si256(
              _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + lo))),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + hi)), 1);
        };
        const __m256i a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(0, 24), pick), ones8);
        const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(12, 36), pick), ones8);
        const __m256i c = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(48, 72), pick), ones8);
        const __m256i d =
            _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(60, 80), pick_last), ones8);
        const __m256i first =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_hadd_epi16(a, b), one16), third);
        const __m256i second =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_hadd_epi16(c, d), one16), third);
        const __m256i packed = _mm256_packus_epi16(first, second);
        Store(dst + i, _mm256_permute4x64_epi64(packed, 0xD8));
      },
      [&](int i) {
        const std::uint8_t* s = src + 3 * i;
        dst[i] = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + 1) / 3);
      });
}

void ShrinkRowBy4Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m256i ones8 = _mm256_set1_epi8(1);
  const __m256i two16 = _mm256_set1_epi16(2);
  // Quarter sums come out as 32-bit groups 0, 4, 1, 5, 2, 6, 3, 7 of the row.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  Walk(
      n, 32,
      [&](int i) {
        const std::uint8_t* s = src + 4 * i;
        const __m256i p0 = _mm256_maddubs_epi16(Load(s), ones8);
        const __m256i p1 = _mm256_maddubs_epi16(Load(s + 32), ones8);
        const __m256i p2 = _mm256_maddubs_epi16(Load(s + 64), ones8);
        const __m256i p3 = _mm256_maddubs_epi16(Load(s + 96), ones8);
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(p0, p1), two16), 2);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(p2, p3), two16), 2);
        Store(dst + i, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
      },
      [&](int i) {
        const std::uint8_t* s = src + 4 * i;
        dst[i] = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + s[3] + 2) >> 2);
      });
}

void AverageRowPairUint8(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) Store(dst + i, _mm256_avg_epu8(Load(a + i), Load(b + i)));
  for (; i < n; ++i) dst[i] = static_cast<std::uint8_t>((a[i] + b[i] + 1) >> 1);
}

void ShrinkRowByPairsUint8(std::uint8_t* dst, const std::uint8_t* src, const ColumnPairTable& t) {
  const auto pair = [src](std::int32_t lo, std::int32_t hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + hi)), 1);
  };
  int k = 0;
  // Two blocks a step: lane 0 the first block, lane 1 the second.
  for (; k + 2 <= t.blocks; k += 2) {
    const std::int32_t* base = t.base + 2 * k;
    const __m256i lo = pair(base[0], base[2]), hi = pair(base[1], base[3]);
    const __m256i first = Load(t.first + 16 * k), last = Load(t.last + 16 * k);
    const __m256i a =
        _mm256_blend_epi16(_mm256_shuffle_epi8(lo, first), _mm256_shuffle_epi8(hi, first), 0xF0);
    const __m256i b =
        _mm256_blend_epi16(_mm256_shuffle_epi8(lo, last), _mm256_shuffle_epi8(hi, last), 0xF0);
    Store(dst + 16 * k, _mm256_avg_epu8(a, b));
  }
  if (k < t.blocks) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + t.base[2 * k]));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + t.base[2 * k + 1]));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.first + 16 * k));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.last + 16 * k));
    const __m128i a = _mm_blend_epi16(_mm_shuffle_epi8(lo, first), _mm_shuffle_epi8(hi, first), 0xF0);
    const __m128i b = _mm_blend_epi16(_mm_shuffle_epi8(lo, last), _mm_shuffle_epi8(hi, last), 0xF0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k), _mm_avg_epu8(a, b));
  }
}
