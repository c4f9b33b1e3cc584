// Gaussian kernel weights. The order of the operations is fixed (denominator
// once in single precision, single-precision exponentials, running sum from
// the left wing to the right) so that every filter built on these weights
// reproduces the same kernel to the bit.

#include "piximg/gauss_weights.h"

#include <cmath>
#include <cstdint>

#include "piximg/pix_img.h"

namespace {

// The exponentials summed and divided in the precision of T.
template <typename T>
int Weights(T* weights, int wing, float sigma) {
  if (weights == nullptr || wing < 0) return MR_BAD_ARGS;
  const std::int64_t n = 2 * static_cast<std::int64_t>(wing) + 1;
  for (std::int64_t k = 0; k < n; ++k) weights[k] = T(0);
  const float d = (sigma + sigma) * sigma;
  T sum = T(0);
  for (std::int64_t i = -static_cast<std::int64_t>(wing); i <= wing; ++i) {
    const T w = std::exp(static_cast<float>(-i * i) / d);
    weights[wing + i] = w;
    sum += w;
  }
  for (std::int64_t k = 0; k < n; ++k) weights[k] /= sum;
  return 0;
}

}  // namespace

int ComputeGaussWeights(float* weights, int wing, float sigma) {
  return Weights(weights, wing, sigma);
}

int ComputeGaussianTapsReal64(double* weights, int wing, float sigma) {
  return Weights(weights, wing, sigma);
}
