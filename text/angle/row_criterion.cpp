#include "piximg/cpu_features.h"
#include "text/angle/internal/row_criterion.h"

namespace mixangler::internal {

float RowCriterionScalar(const float* row, int count) {
  float lanes[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const int differences = count > 1 ? count - 1 : 0;
  const int blocks = differences / 8;
  for (int b = 0; b < blocks; ++b) {
    for (int l = 0; l < 8; ++l) {
      const int j = 1 + b * 8 + l;
      const float d = row[j] - row[j - 1];
      const float square = d * d;
      lanes[l] = lanes[l] + square;
    }
  }
  float sum = 0.0f;
  for (int l = 0; l < 8; ++l) sum = sum + lanes[l];
  for (int j = 1 + blocks * 8; j < count; ++j) {
    const float d = row[j] - row[j - 1];
    const float square = d * d;
    sum = sum + square;
  }
  return sum;
}

float RowCriterion(const float* row, int count) {
  return piximg::CpuHasAvx2() ? RowCriterionAvx2(row, count) : RowCriterionScalar(row, count);
}

}  // namespace mixangler::internal
