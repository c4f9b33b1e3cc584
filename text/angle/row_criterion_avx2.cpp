#include <immintrin.h>

#include "text/angle/internal/row_criterion.h"

namespace mixangler::internal {

float RowCriterionAvx2(const float* row, int count) {
  const int differences = count > 1 ? count - 1 : 0;
  const int blocks = differences / 8;
  __m256 lanes = _mm256_setzero_ps();
  for (int b = 0; b < blocks; ++b) {
    const float* at = row + 1 + b * 8;
    const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(at), _mm256_loadu_ps(at - 1));
    // Separate multiply and add: the scalar twin rounds the square first.
    lanes = _mm256_add_ps(lanes, _mm256_mul_ps(d, d));
  }
  alignas(32) float stored[8];
  _mm256_store_ps(stored, lanes);
  float sum = 0.0f;
  for (int l = 0; l < 8; ++l) sum = sum + stored[l];
  for (int j = 1 + blocks * 8; j < count; ++j) {
    const float d = row[j] - row[j - 1];
    const float square = d * d;
    sum = sum + square;
  }
  return sum;
}

}  // namespace mixangler::internal
