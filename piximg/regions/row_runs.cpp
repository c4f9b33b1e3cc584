// Run starts of a row of bytes: a byte starts a run when it differs from its
// left neighbour, found sixteen or thirty-two columns at a time.

#include "piximg/regions/row_runs.h"

#include <immintrin.h>

#include <cstdint>

#include "piximg/internal/kernel_table.h"

int FindRunStartsSse(const std::uint8_t* row, int width, std::int32_t* starts, int count,
                     int* covered) {
  int x = 1;
  for (; x + 16 <= width; x += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
    unsigned bits = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, left))) & 0xFFFFu;
    while (bits != 0) {
      starts[count++] = x + __builtin_ctz(bits);
      bits &= bits - 1;
    }
  }
  *covered = x;
  return count;
}

int FindRunStarts(const std::uint8_t* row, int width, std::int32_t* starts) {
  if (width <= 0) {
    starts[0] = 0;
    return 0;
  }
  starts[0] = 0;
  int covered = 1;
  int count = RowRuns().find_starts(row, width, starts, 1, &covered);
  for (int x = covered; x < width; ++x)
    if (row[x] != row[x - 1]) starts[count++] = x;
  starts[count] = width;
  return count;
}

const RowRunKernels& RowRuns() {
  static constexpr RowRunKernels kSse{FindRunStartsSse};
  static constexpr RowRunKernels kAvx2{FindRunStartsAvx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
