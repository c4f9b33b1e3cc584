// 128-bit form of the network medians (median_rows.h), and the chooser.

#include "piximg/rank/median_rows.h"

#include <immintrin.h>

#include "piximg/internal/kernel_table.h"
#include "piximg/rank/median_rows_impl.h"

namespace {

struct Vector128 {
  static constexpr int kBytes = 16;
  static __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
};

}  // namespace

namespace piximg_sse {
const MedianRowKernels kMedianRows = {MedianRowK<3, Vector128>, MedianRowK<5, Vector128>,
                                                  MedianRowPair3<Vector128>};
}  // namespace piximg_sse

const MedianRowKernels& MedianRows() {
  return piximg_internal::ForThisCpu(piximg_sse::kMedianRows, kMedianRowsAvx2);
}
