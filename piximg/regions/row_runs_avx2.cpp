// 256-bit form of the run-start search (see row_runs.h).

#include <immintrin.h>

#include <cstdint>

#include "piximg/regions/row_runs.h"

int FindRunStartsAvx2(const std::uint8_t* row, int width, std::int32_t* starts, int count,
                      int* covered) {
  int x = 1;
  for (; x + 32 <= width; x += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x - 1));
    unsigned bits = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, left)));
    while (bits != 0) {
      starts[count++] = x + __builtin_ctz(bits);
      bits &= bits - 1;
    }
  }
  *covered = x;
  return count;
}
