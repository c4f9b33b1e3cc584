// 256-bit shrink of a row by three: the steps of the 128-bit kernel on
// thirty-two outputs at a time. Lane 0 of each vector takes groups 0, 1, 4, 5
// and lane 1 groups 2, 3, 6, 7, so that the in-lane horizontal adds and packs
// leave the outputs in quarter order 0, 2, 1, 3, fixed by one permutation.

#include <immintrin.h>

#include "piximg/shrink_rows8.h"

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
  const auto step = [&](int i) {
    const std::uint8_t* s = src + 3 * i;
    const auto pair = [s](int lo, int hi) {
      return _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + lo))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + hi)), 1);
    };
    const __m256i a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(0, 24), pick), ones8);
    const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(12, 36), pick), ones8);
    const __m256i c = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(48, 72), pick), ones8);
    const __m256i d = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pair(60, 80), pick_last), ones8);
    const __m256i first =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_hadd_epi16(a, b), one16), third);
    const __m256i second =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_hadd_epi16(c, d), one16), third);
    const __m256i packed = _mm256_packus_epi16(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permute4x64_epi64(packed, 0xD8));
  };
  int i = 0;
  for (; i + 32 <= n; i += 32) step(i);
  // The last pixels as one more whole step that overlaps the previous one.
  if (i < n && n >= 32) {
    step(n - 32);
    return;
  }
  for (; i < n; ++i) {
    const std::uint8_t* s = src + 3 * i;
    dst[i] = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + 1) / 3);
  }
}
