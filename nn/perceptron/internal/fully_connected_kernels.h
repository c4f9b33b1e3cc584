#pragma once
// The float fully connected product over packed weights (see
// PackFullyConnectedWeights): every output accumulates in[i] * w in input
// order from zero, with separate multiplies and adds, and the sum is then
// added to the output, which holds the bias. Both paths give the same bits.

#include <cstdint>

namespace Perceptron::internal {

// Panel widths in output order: 48, ..., 16, ..., 4, ..., then the 1 to 3
// last outputs (padded to 4).
struct FullyConnectedPanels {
  std::int64_t wide = 0;    // panels of 48
  std::int64_t middle = 0;  // panels of 16
  std::int64_t narrow = 0;  // panels of 4
  std::int64_t tail = 0;    // 0 to 3 outputs in a last panel of 4
};
FullyConnectedPanels SplitFullyConnectedOutputs(std::int64_t outputs);

void AccumulateFullyConnectedSse(const float* in, std::int64_t inputs, const float* packed, std::int64_t outputs,
                                 float* out);
void AccumulateFullyConnectedAvx2(const float* in, std::int64_t inputs, const float* packed, std::int64_t outputs,
                                  float* out);

}  // namespace Perceptron::internal
