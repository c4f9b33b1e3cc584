#include <immintrin.h>

#include "nn/perceptron/internal/fully_connected_kernels.h"

namespace Perceptron::internal {

namespace {

// One panel of 8 * V outputs: V vectors of eight accumulators, the same sums
// per output as the 128-bit path.
template <int V>
void PanelAvx2(const float* in, std::int64_t inputs, const float* packed, float* out) {
  __m256 acc[V];
  for (int v = 0; v < V; ++v) acc[v] = _mm256_setzero_ps();
  for (std::int64_t i = 0; i < inputs; ++i) {
    const __m256 x = _mm256_set1_ps(in[i]);
    const float* w = packed + i * (8 * V);
    for (int v = 0; v < V; ++v) acc[v] = _mm256_add_ps(acc[v], _mm256_mul_ps(x, _mm256_loadu_ps(w + 8 * v)));
  }
  for (int v = 0; v < V; ++v) _mm256_storeu_ps(out + 8 * v, _mm256_add_ps(_mm256_loadu_ps(out + 8 * v), acc[v]));
}

}  // namespace

void AccumulateFullyConnectedAvx2(const float* in, std::int64_t inputs, const float* packed, std::int64_t outputs,
                                  float* out) {
  const FullyConnectedPanels panels = SplitFullyConnectedOutputs(outputs);
  for (std::int64_t p = 0; p < panels.wide; ++p, out += 48, packed += inputs * 48) {
    PanelAvx2<6>(in, inputs, packed, out);
  }
  for (std::int64_t p = 0; p < panels.middle; ++p, out += 16, packed += inputs * 16) {
    PanelAvx2<2>(in, inputs, packed, out);
  }
  // The narrow panels are four outputs wide: the 128-bit path serves them.
  const std::int64_t done = panels.wide * 48 + panels.middle * 16;
  AccumulateFullyConnectedSse(in, inputs, packed, outputs - done, out);
}

}  // namespace Perceptron::internal
