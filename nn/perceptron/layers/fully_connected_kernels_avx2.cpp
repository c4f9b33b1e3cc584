#include <immintrin.h>

#include "nn/perceptron/internal/fully_connected_kernels.h"

namespace Perceptron::internal {

namespace {

// The accumulators are named, not an array, so that they stay in registers.

void Panel48(const float* in, std::int64_t inputs, const float* w, float* out) {
  __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
  for (std::int64_t i = 0; i < inputs; ++i, w += 48) {
    const __m256 x = _mm256_broadcast_ss(in + i);
    a0 = _mm256_add_ps(a0, _mm256_mul_ps(x, _mm256_loadu_ps(w)));
    a1 = _mm256_add_ps(a1, _mm256_mul_ps(x, _mm256_loadu_ps(w + 8)));
    a2 = _mm256_add_ps(a2, _mm256_mul_ps(x, _mm256_loadu_ps(w + 16)));
    a3 = _mm256_add_ps(a3, _mm256_mul_ps(x, _mm256_loadu_ps(w + 24)));
    a4 = _mm256_add_ps(a4, _mm256_mul_ps(x, _mm256_loadu_ps(w + 32)));
    a5 = _mm256_add_ps(a5, _mm256_mul_ps(x, _mm256_loadu_ps(w + 40)));
  }
  _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), a0));
  _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), a1));
  _mm256_storeu_ps(out + 16, _mm256_add_ps(_mm256_loadu_ps(out + 16), a2));
  _mm256_storeu_ps(out + 24, _mm256_add_ps(_mm256_loadu_ps(out + 24), a3));
  _mm256_storeu_ps(out + 32, _mm256_add_ps(_mm256_loadu_ps(out + 32), a4));
  _mm256_storeu_ps(out + 40, _mm256_add_ps(_mm256_loadu_ps(out + 40), a5));
}

void Panel16(const float* in, std::int64_t inputs, const float* w, float* out) {
  __m256 a0 = _mm256_setzero_ps(), a1 = a0;
  for (std::int64_t i = 0; i < inputs; ++i, w += 16) {
    const __m256 x = _mm256_broadcast_ss(in + i);
    a0 = _mm256_add_ps(a0, _mm256_mul_ps(x, _mm256_loadu_ps(w)));
    a1 = _mm256_add_ps(a1, _mm256_mul_ps(x, _mm256_loadu_ps(w + 8)));
  }
  _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), a0));
  _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), a1));
}

}  // namespace

void AccumulateFullyConnectedAvx2(const float* in, std::int64_t inputs, const float* packed, std::int64_t outputs,
                                  float* out) {
  const FullyConnectedPanels panels = SplitFullyConnectedOutputs(outputs);
  for (std::int64_t p = 0; p < panels.wide; ++p, out += 48, packed += inputs * 48) Panel48(in, inputs, packed, out);
  for (std::int64_t p = 0; p < panels.middle; ++p, out += 16, packed += inputs * 16) Panel16(in, inputs, packed, out);
  // The narrow panels are four outputs wide: the 128-bit path serves them.
  const std::int64_t done = panels.wide * 48 + panels.middle * 16;
  AccumulateFullyConnectedSse(in, inputs, packed, outputs - done, out);
}

}  // namespace Perceptron::internal
