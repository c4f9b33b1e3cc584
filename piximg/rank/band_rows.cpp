// 128-bit forms of the range-mean row kernels (band_rows.h), and the chooser.

#include "piximg/rank/band_rows.h"

#include <immintrin.h>

#include "piximg/internal/kernel_table.h"
#include "piximg/rank/band_rows_impl.h"

namespace {

struct Vector128 {
  using B = __m128i;
  static constexpr int kBytes = 16;
  static constexpr int kWords = 8;
  static B LoadB(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const B*>(p)); }
  static void StoreB(std::uint8_t* p, B v) { _mm_storeu_si128(reinterpret_cast<B*>(p), v); }
  static B LoadW(const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const B*>(p)); }
  static void StoreW(std::uint16_t* p, B v) { _mm_storeu_si128(reinterpret_cast<B*>(p), v); }
  static B Widen(const std::uint8_t* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const B*>(p))); }
  static B SetB(std::uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
  static B ZeroB() { return _mm_setzero_si128(); }
  static B AddW(B a, B b) { return _mm_add_epi16(a, b); }
  static B SubW(B a, B b) { return _mm_sub_epi16(a, b); }
  static B SubsB(B a, B b) { return _mm_subs_epu8(a, b); }
  static B AddsB(B a, B b) { return _mm_adds_epu8(a, b); }
  static B SubB(B a, B b) { return _mm_sub_epi8(a, b); }
  static B OrB(B a, B b) { return _mm_or_si128(a, b); }
  static B AndB(B a, B b) { return _mm_and_si128(a, b); }
  static B EqualB(B a, B b) { return _mm_cmpeq_epi8(a, b); }
  static B MinB(B a, B b) { return _mm_min_epu8(a, b); }
  // a[i] + b[i] as words, in the order of LowWords and HighWords.
  static B LowPairSums(B a, B b) { return _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), _mm_set1_epi8(1)); }
  static B HighPairSums(B a, B b) { return _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), _mm_set1_epi8(1)); }
  static B LowWords(B a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static B HighWords(B a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  // s / m + 0.5 truncated, in single precision (exact for sums below 2^16 of
  // at most 255 samples), lane by lane.
  static B Quotients(B sums, B counts) {
    const B zero = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 qa = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(sums, zero)),
                                            _mm_cvtepi32_ps(_mm_unpacklo_epi16(counts, zero))),
                                 half);
    const __m128 qb = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(sums, zero)),
                                            _mm_cvtepi32_ps(_mm_unpackhi_epi16(counts, zero))),
                                 half);
    return _mm_packus_epi32(_mm_cvttps_epi32(qa), _mm_cvttps_epi32(qb));
  }
  static B RoundedMeans(B low_sums, B high_sums, B counts) {
    return _mm_packus_epi16(Quotients(low_sums, LowWords(counts)), Quotients(high_sums, HighWords(counts)));
  }
};

}  // namespace

namespace piximg_sse {
const BandRowKernels kBandRows = {AddRow<Vector128>, SlideRows<Vector128>, SumColumns<Vector128>,
                                  BandMeans<Vector128>};
}  // namespace piximg_sse

const BandRowKernels& BandRows() { return piximg_internal::ForThisCpu(piximg_sse::kBandRows, kBandRowsAvx2); }
