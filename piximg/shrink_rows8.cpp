// 128-bit shrink of a row by three. Sixteen outputs per step: each group of
// four pixels is shuffled into 32-bit lanes (a, b, c, 0), two byte pairs are
// added by a multiply-add with ones and a horizontal add gives the 16-bit sum;
// (s + 1) / 3 is then the high half of (s + 1) * 21846, exact for s + 1 below
// 32768, far above the largest sum 766.

#include <immintrin.h>

#include "piximg/shrink_rows8.h"

namespace piximg_sse {

void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m128i pick = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // The last group is loaded four bytes early so that no load passes the row.
  const __m128i pick_late = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i ones8 = _mm_set1_epi8(1);
  const __m128i one16 = _mm_set1_epi16(1);
  const __m128i third = _mm_set1_epi16(21846);
  const auto step = [&](int i) {
    const std::uint8_t* s = src + 3 * i;
    const auto load = [s](int at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    };
    const __m128i g0 = _mm_maddubs_epi16(_mm_shuffle_epi8(load(0), pick), ones8);
    const __m128i g1 = _mm_maddubs_epi16(_mm_shuffle_epi8(load(12), pick), ones8);
    const __m128i g2 = _mm_maddubs_epi16(_mm_shuffle_epi8(load(24), pick), ones8);
    const __m128i g3 = _mm_maddubs_epi16(_mm_shuffle_epi8(load(32), pick_late), ones8);
    const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_hadd_epi16(g0, g1), one16), third);
    const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_hadd_epi16(g2, g3), one16), third);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  };
  int i = 0;
  for (; i + 16 <= n; i += 16) step(i);
  // The last pixels as one more whole step that overlaps the previous one.
  if (i < n && n >= 16) {
    step(n - 16);
    return;
  }
  for (; i < n; ++i) {
    const std::uint8_t* s = src + 3 * i;
    dst[i] = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + 1) / 3);
  }
}

}  // namespace piximg_sse
