#include <xmmintrin.h>

#include "nn/perceptron/internal/fully_connected_kernels.h"

namespace Perceptron::internal {

FullyConnectedPanels SplitFullyConnectedOutputs(std::int64_t outputs) {
  FullyConnectedPanels panels;
  panels.wide = outputs / 48;
  std::int64_t rest = outputs - panels.wide * 48;
  panels.middle = rest / 16;
  rest -= panels.middle * 16;
  panels.narrow = rest / 4;
  panels.tail = rest - panels.narrow * 4;
  return panels;
}

namespace {

// One panel of 4 * V outputs: V vectors of four accumulators.
template <int V>
void PanelSse(const float* in, std::int64_t inputs, const float* packed, float* out, int valid) {
  __m128 acc[V];
  for (int v = 0; v < V; ++v) acc[v] = _mm_setzero_ps();
  for (std::int64_t i = 0; i < inputs; ++i) {
    const __m128 x = _mm_set1_ps(in[i]);
    const float* w = packed + i * (4 * V);
    for (int v = 0; v < V; ++v) acc[v] = _mm_add_ps(acc[v], _mm_mul_ps(x, _mm_loadu_ps(w + 4 * v)));
  }
  if (valid == 4 * V) {
    for (int v = 0; v < V; ++v) _mm_storeu_ps(out + 4 * v, _mm_add_ps(_mm_loadu_ps(out + 4 * v), acc[v]));
  } else {
    alignas(16) float sums[4 * V];
    for (int v = 0; v < V; ++v) _mm_store_ps(sums + 4 * v, acc[v]);
    for (int k = 0; k < valid; ++k) out[k] = out[k] + sums[k];
  }
}

}  // namespace

void AccumulateFullyConnectedSse(const float* in, std::int64_t inputs, const float* packed, std::int64_t outputs,
                                 float* out) {
  const FullyConnectedPanels panels = SplitFullyConnectedOutputs(outputs);
  for (std::int64_t p = 0; p < panels.wide; ++p, out += 48, packed += inputs * 48) {
    PanelSse<12>(in, inputs, packed, out, 48);
  }
  for (std::int64_t p = 0; p < panels.middle; ++p, out += 16, packed += inputs * 16) {
    PanelSse<4>(in, inputs, packed, out, 16);
  }
  for (std::int64_t p = 0; p < panels.narrow; ++p, out += 4, packed += inputs * 4) {
    PanelSse<1>(in, inputs, packed, out, 4);
  }
  if (panels.tail > 0) PanelSse<1>(in, inputs, packed, out, static_cast<int>(panels.tail));
}

}  // namespace Perceptron::internal
