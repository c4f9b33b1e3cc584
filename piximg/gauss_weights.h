#pragma once
// The normalised one-dimensional Gaussian kernel of the separable Gaussian
// filters.

// Fills weights[0 .. 2 * wing] with exp(-i^2 / (2 sigma^2)) for offsets
// i = -wing .. wing (element wing + i), divided by their sum, all in single
// precision; the weights of offsets +i and -i are bit-identical. A sigma of 0
// gives NaN weights. 0; -1 for a null buffer or a negative wing (nothing
// written).
int ComputeGaussWeights(float* weights, int wing, float sigma);
// The same kernel with double-precision taps: the single-precision
// exponentials of ComputeGaussWeights, widened, summed and divided by their sum
// in double precision. 0; -1 for a null buffer or a negative wing.
int ComputeGaussianTapsReal64(double* weights, int wing, float sigma);
