// Gaussian kernel weights. The order of the single-precision operations is
// fixed (denominator once, terms and running sum from the left wing to the
// right) so that every filter built on these weights reproduces the same
// kernel to the bit.

#include "piximg/gauss_weights.h"

#include <cmath>

#include "piximg/pix_img.h"
#include <cstdint>

int ComputeGaussWeights(float* weights, int wing, float sigma) {
  if (weights == nullptr || wing < 0) return MR_BAD_ARGS;
  const std::int64_t n = 2 * static_cast<std::int64_t>(wing) + 1;
  for (std::int64_t k = 0; k < n; ++k) weights[k] = 0.0f;
  const float d = (sigma + sigma) * sigma;
  float sum = 0.0f;
  for (std::int64_t i = -static_cast<std::int64_t>(wing); i <= wing; ++i) {
    const float w = std::exp(static_cast<float>(-i * i) / d);
    weights[wing + i] = w;
    sum += w;
  }
  for (std::int64_t k = 0; k < n; ++k) weights[k] /= sum;
  return 0;
}

int ComputeGaussianTapsReal64(double* weights, int wing, float sigma) {
  if (weights == nullptr || wing < 0) return MR_BAD_ARGS;
  const std::int64_t n = 2 * static_cast<std::int64_t>(wing) + 1;
  for (std::int64_t k = 0; k < n; ++k) weights[k] = 0.0;
  const float d = (sigma + sigma) * sigma;
  double sum = 0.0;
  for (std::int64_t i = -static_cast<std::int64_t>(wing); i <= wing; ++i) {
    const double w = std::exp(static_cast<float>(-i * i) / d);
    weights[wing + i] = w;
    sum += w;
  }
  for (std::int64_t k = 0; k < n; ++k) weights[k] /= sum;
  return 0;
}
