// 256-bit form of the network medians (median_rows.h); only entered after
// piximg::CpuHasAvx2() returned true.

#include <immintrin.h>

#include "piximg/rank/median_rows.h"
#include "piximg/rank/median_rows_impl.h"

namespace {

struct Vector256 {
  static constexpr int kBytes = 32;
  static __m256i Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
  static __m256i Max(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
};

}  // namespace

const MedianRowKernels kMedianRowsAvx2 = {MedianRowK<3, Vector256>, MedianRowK<5, Vector256>,
                                                  MedianRowPair3<Vector256>};
