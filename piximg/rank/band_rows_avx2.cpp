// 256-bit forms of the range-mean row kernels (band_rows.h); only entered
// after piximg::CpuHasAvx2() returned true. The byte-to-word unpacks and the
// packs back work within 128-bit lanes; they undo each other, so every
// sample comes back to its own position.

#include <immintrin.h>

#include "piximg/rank/band_rows.h"
#include "piximg/rank/band_rows_impl.h"

namespace {

struct Vector256 {
  using B = __m256i;
  static constexpr int kBytes = 32;
  static constexpr int kWords = 16;
  static B LoadB(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const B*>(p)); }
  static void StoreB(std::uint8_t* p, B v) { _mm256_storeu_si256(reinterpret_cast<B*>(p), v); }
  static B LoadW(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const B*>(p)); }
  static void StoreW(std::uint16_t* p, B v) { _mm256_storeu_si256(reinterpret_cast<B*>(p), v); }
  static B Widen(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static B SetB(std::uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static B ZeroB() { return _mm256_setzero_si256(); }
  static B AddW(B a, B b) { return _mm256_add_epi16(a, b); }
  static B SubW(B a, B b) { return _mm256_sub_epi16(a, b); }
  static B SubsB(B a, B b) { return _mm256_subs_epu8(a, b); }
  static B AddsB(B a, B b) { return _mm256_adds_epu8(a, b); }
  static B SubB(B a, B b) { return _mm256_sub_epi8(a, b); }
  static B OrB(B a, B b) { return _mm256_or_si256(a, b); }
  static B AndB(B a, B b) { return _mm256_and_si256(a, b); }
  static B EqualB(B a, B b) { return _mm256_cmpeq_epi8(a, b); }
  static B MinB(B a, B b) { return _mm256_min_epu8(a, b); }
  // a[i] + b[i] as words, in the order of LowWords and HighWords.
  static B LowPairSums(B a, B b) { return _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), _mm256_set1_epi8(1)); }
  static B HighPairSums(B a, B b) { return _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), _mm256_set1_epi8(1)); }
  static B LowWords(B a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static B HighWords(B a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static B Quotients(B sums, B counts) {
    const B zero = _mm256_setzero_si256();
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 qa = _mm256_add_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(sums, zero)),
                                                  _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(counts, zero))),
                                    half);
    const __m256 qb = _mm256_add_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(sums, zero)),
                                                  _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(counts, zero))),
                                    half);
    return _mm256_packus_epi32(_mm256_cvttps_epi32(qa), _mm256_cvttps_epi32(qb));
  }
  static B RoundedMeans(B low_sums, B high_sums, B counts) {
    return _mm256_packus_epi16(Quotients(low_sums, LowWords(counts)), Quotients(high_sums, HighWords(counts)));
  }
};

}  // namespace

const BandRowKernels kBandRowsAvx2 = {AddRow<Vector256>, SlideRows<Vector256>, SumColumns<Vector256>,
                                      BandMeans<Vector256>};
