#pragma once
// The row criterion of the angle estimator: sum of (row[j] - row[j - 1])^2
// over j = 1 .. count - 1, in single precision, accumulated in eight lanes
// (lane = (j - 1) mod 8 for the full blocks of eight differences) that are
// then added in lane order, and the tail added after them. The AVX2 routine
// and the scalar one follow that order exactly, so they agree bit for bit.

namespace mixangler::internal {

float RowCriterionScalar(const float* row, int count);
float RowCriterionAvx2(const float* row, int count);

// The AVX2 routine when the processor has it, else the scalar one.
float RowCriterion(const float* row, int count);

}  // namespace mixangler::internal
