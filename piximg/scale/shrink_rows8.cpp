// 128-bit row kernels of the 8-bit area shrink.
//
// By three: sixteen outputs per step; each group of four pixels is shuffled
// into 32-bit lanes (a, b, c, 0), two byte pairs are added by a multiply-add
// with ones and a horizontal add gives the 16-bit sum; (s + 1) / 3 is then the
// high half of (s + 1) * 21846, exact for s + 1 below 32768, far above the
// largest sum 766. By two and by four the byte pairs (and pairs of pairs) are
// added the same way and the rounded halving or quartering is a shift.

#include <immintrin.h>

#include "piximg/scale/shrink_rows8.h"

#include "piximg/internal/kernel_table.h"

namespace {

inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Runs step(i) over whole groups of `width` outputs; the rest of the row is a
// last whole step that overlaps the one before, or, for short rows, one(i).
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

namespace piximg_sse {

void ShrinkRowBy2Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const auto pairs = [&](__m128i v) {
    return _mm_avg_epu16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
  };
  Walk(
      n, 16,
      [&](int i) {
        const std::uint8_t* s = src + 2 * i;
        Store(dst + i, _mm_packus_epi16(pairs(Load(s)), pairs(Load(s + 16))));
      },
      [&](int i) { dst[i] = static_cast<std::uint8_t>((src[2 * i] + src[2 * i + 1] + 1) >> 1); });
}

void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m128i pick = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // The last group is loaded four bytes early so that no load passes the row.
  const __m128i pick_late = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i ones8 = _mm_set1_epi8(1);
  const __m128i one16 = _mm_set1_epi16(1);
  const __m128i third = _mm_set1_epi16(21846);
  Walk(
      n, 16,
      [&](int i) {
        const std::uint8_t* s = src + 3 * i;
        const __m128i g0 = _mm_maddubs_epi16(_mm_shuffle_epi8(Load(s), pick), ones8);
        const __m128i g1 = _mm_maddubs_epi16(_mm_shuffle_epi8(Load(s + 12), pick), ones8);
        const __m128i g2 = _mm_maddubs_epi16(_mm_shuffle_epi8(Load(s + 24), pick), ones8);
        const __m128i g3 = _mm_maddubs_epi16(_mm_shuffle_epi8(Load(s + 32), pick_late), ones8);
        const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_hadd_epi16(g0, g1), one16), third);
        const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_hadd_epi16(g2, g3), one16), third);
        Store(dst + i, _mm_packus_epi16(lo, hi));
      },
      [&](int i) {
        const std::uint8_t* s = src + 3 * i;
        dst[i] = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + 1) / 3);
      });
}

void ShrinkRowBy4Uint8(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const __m128i ones8 = _mm_set1_epi8(1);
  const __m128i two16 = _mm_set1_epi16(2);
  Walk(
      n, 16,
      [&](int i) {
        const std::uint8_t* s = src + 4 * i;
        const __m128i p0 = _mm_maddubs_epi16(Load(s), ones8);
        const __m128i p1 = _mm_maddubs_epi16(Load(s + 16), ones8);
        const __m128i p2 = _mm_maddubs_epi16(Load(s + 32), ones8);
        const __m128i p3 = _mm_maddubs_epi16(Load(s + 48), ones8);
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_hadd_epi16(p0, p1), two16), 2);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_hadd_epi16(p2, p3), two16), 2);
        Store(dst + i, _mm_packus_epi16(lo, hi));
      },
      [&](int i) {
        const std::uint8_t* s = src + 4 * i;
        dst[i] = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + s[3] + 2) >> 2);
      });
}

void AverageRowPairUint8(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) Store(dst + i, _mm_avg_epu8(Load(a + i), Load(b + i)));
  for (; i < n; ++i) dst[i] = static_cast<std::uint8_t>((a[i] + b[i] + 1) >> 1);
}

void ShrinkRowByPairsUint8(std::uint8_t* dst, const std::uint8_t* src, const ColumnPairTable& t) {
  for (int k = 0; k < t.blocks; ++k) {
    const __m128i lo = Load(src + t.base[2 * k]), hi = Load(src + t.base[2 * k + 1]);
    const __m128i first = Load(t.first + 16 * k), last = Load(t.last + 16 * k);
    // Outputs 0-7 from the first half's bytes, 8-15 from the second's.
    const __m128i a = _mm_blend_epi16(_mm_shuffle_epi8(lo, first), _mm_shuffle_epi8(hi, first), 0xF0);
    const __m128i b = _mm_blend_epi16(_mm_shuffle_epi8(lo, last), _mm_shuffle_epi8(hi, last), 0xF0);
    Store(dst + 16 * k, _mm_avg_epu8(a, b));
  }
}

void ShrinkPixelsBy2Uint8(std::uint8_t* dst, const std::uint8_t* src, int pixels, int channels) {
  const int n = pixels * channels;
  int i = 0;  // destination samples done
  if (channels == 4) {
    // Even and odd pixels of eight are the even and odd 32-bit lanes.
    for (; i + 16 <= n; i += 16) {
      const __m128 a = _mm_castsi128_ps(Load(src + 2 * i));
      const __m128 b = _mm_castsi128_ps(Load(src + 2 * i + 16));
      const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
      Store(dst + i, _mm_avg_epu8(even, odd));
    }
  } else if (channels == 2) {
    // Even and odd pixels of sixteen are the low and high halves of 32-bit lanes.
    const __m128i low = _mm_set1_epi32(0xFFFF);
    for (; i + 16 <= n; i += 16) {
      const __m128i a = Load(src + 2 * i), b = Load(src + 2 * i + 16);
      const __m128i even = _mm_packus_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
      const __m128i odd = _mm_packus_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
      Store(dst + i, _mm_avg_epu8(even, odd));
    }
  } else if (channels == 3) {
    // Five pixel pairs (30 source bytes) give 15 outputs a step; the byte
    // picks come from two loads and are merged.
    const __m128i even_lo = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i even_hi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, -1);
    const __m128i odd_lo = _mm_setr_epi8(3, 4, 5, 9, 10, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i odd_hi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, 0, 1, 5, 6, 7, 11, 12, 13, -1);
    // The 16-byte store writes one byte past the step's 15, which the next
    // step overwrites; stop while a whole step and that byte stay in the row.
    for (; i + 16 <= n; i += 15) {
      const __m128i a = Load(src + 2 * i), b = Load(src + 2 * i + 16);
      const __m128i even = _mm_or_si128(_mm_shuffle_epi8(a, even_lo), _mm_shuffle_epi8(b, even_hi));
      const __m128i odd = _mm_or_si128(_mm_shuffle_epi8(a, odd_lo), _mm_shuffle_epi8(b, odd_hi));
      Store(dst + i, _mm_avg_epu8(even, odd));
    }
  }
  for (; i < n; ++i) {
    const int pixel = i / channels, c = i - pixel * channels;
    const std::uint8_t* s = src + 2 * pixel * channels + c;
    dst[i] = static_cast<std::uint8_t>((s[0] + s[channels] + 1) >> 1);
  }
}

void WidenRowUint8ToUint16(std::uint16_t* dst, const std::uint8_t* src, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = Load(src + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(v, zero));
  }
  for (; i < n; ++i) dst[i] = src[i];
}

}  // namespace piximg_sse

const ShrinkRowKernels& ShrinkRows() {
  static constexpr ShrinkRowKernels kSse{piximg_sse::ShrinkRowBy2Uint8, piximg_sse::ShrinkRowBy3Uint8,
                                         piximg_sse::ShrinkRowBy4Uint8, piximg_sse::AverageRowPairUint8,
                                         piximg_sse::ShrinkRowByPairsUint8};
  static constexpr ShrinkRowKernels kAvx2{ShrinkRowBy2Uint8, ShrinkRowBy3Uint8, ShrinkRowBy4Uint8,
                                          AverageRowPairUint8, ShrinkRowByPairsUint8};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
