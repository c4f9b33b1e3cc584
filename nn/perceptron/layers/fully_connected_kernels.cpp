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

// The accumulators are named, not an array, so that they stay in registers.

#define QZ_FC_STEP(a, k) a = _mm_add_ps(a, _mm_mul_ps(x, _mm_loadu_ps(w + 4 * (k))))
#define QZ_FC_STORE(a, k) _mm_storeu_ps(out + 4 * (k), _mm_add_ps(_mm_loadu_ps(out + 4 * (k)), a))

void Panel48(const float* in, std::int64_t inputs, const float* w, float* out) {
  __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0, a8 = a0, a9 = a0,
         a10 = a0, a11 = a0;
  for (std::int64_t i = 0; i < inputs; ++i, w += 48) {
    const __m128 x = _mm_set1_ps(in[i]);
    QZ_FC_STEP(a0, 0);
    QZ_FC_STEP(a1, 1);
    QZ_FC_STEP(a2, 2);
    QZ_FC_STEP(a3, 3);
    QZ_FC_STEP(a4, 4);
    QZ_FC_STEP(a5, 5);
    QZ_FC_STEP(a6, 6);
    QZ_FC_STEP(a7, 7);
    QZ_FC_STEP(a8, 8);
    QZ_FC_STEP(a9, 9);
    QZ_FC_STEP(a10, 10);
    QZ_FC_STEP(a11, 11);
  }
  QZ_FC_STORE(a0, 0);
  QZ_FC_STORE(a1, 1);
  QZ_FC_STORE(a2, 2);
  QZ_FC_STORE(a3, 3);
  QZ_FC_STORE(a4, 4);
  QZ_FC_STORE(a5, 5);
  QZ_FC_STORE(a6, 6);
  QZ_FC_STORE(a7, 7);
  QZ_FC_STORE(a8, 8);
  QZ_FC_STORE(a9, 9);
  QZ_FC_STORE(a10, 10);
  QZ_FC_STORE(a11, 11);
}

void Panel16(const float* in, std::int64_t inputs, const float* w, float* out) {
  __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
  for (std::int64_t i = 0; i < inputs; ++i, w += 16) {
    const __m128 x = _mm_set1_ps(in[i]);
    QZ_FC_STEP(a0, 0);
    QZ_FC_STEP(a1, 1);
    QZ_FC_STEP(a2, 2);
    QZ_FC_STEP(a3, 3);
  }
  QZ_FC_STORE(a0, 0);
  QZ_FC_STORE(a1, 1);
  QZ_FC_STORE(a2, 2);
  QZ_FC_STORE(a3, 3);
}

// Four outputs, of which the first `valid` exist.
void Panel4(const float* in, std::int64_t inputs, const float* w, float* out, int valid) {
  __m128 a0 = _mm_setzero_ps();
  for (std::int64_t i = 0; i < inputs; ++i, w += 4) {
    const __m128 x = _mm_set1_ps(in[i]);
    QZ_FC_STEP(a0, 0);
  }
  if (valid == 4) {
    QZ_FC_STORE(a0, 0);
  } else {
    alignas(16) float sums[4];
    _mm_store_ps(sums, a0);
    for (int k = 0; k < valid; ++k) out[k] = out[k] + sums[k];
  }
}

#undef QZ_FC_STEP
#undef QZ_FC_STORE

}  // namespace

void AccumulateFullyConnectedSse(const float* in, std::int64_t inputs, const float* packed, std::int64_t outputs,
                                 float* out) {
  const FullyConnectedPanels panels = SplitFullyConnectedOutputs(outputs);
  for (std::int64_t p = 0; p < panels.wide; ++p, out += 48, packed += inputs * 48) Panel48(in, inputs, packed, out);
  for (std::int64_t p = 0; p < panels.middle; ++p, out += 16, packed += inputs * 16) Panel16(in, inputs, packed, out);
  for (std::int64_t p = 0; p < panels.narrow; ++p, out += 4, packed += inputs * 4) Panel4(in, inputs, packed, out, 4);
  if (panels.tail > 0) Panel4(in, inputs, packed, out, static_cast<int>(panels.tail));
}

}  // namespace Perceptron::internal
