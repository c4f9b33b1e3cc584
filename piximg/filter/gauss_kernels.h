#pragma once
// The kernels behind GaussFilterImage: one per sample type T (the ten typed
// sample types), BorderOption BO and kind, all with one signature
//
//   (dst, src, wing_x, wing_y, sigma_x, sigma_y, border_value) -> code,
//
// dst and src of T and of one size and channel count, src sharing no byte
// with dst (nor, under BO_IGNORE, its margin), border_value one pixel of T
// (read only under BO_CONSTANT). The wings are the half-widths of the sampled
// windows; a negative wing is derived from its sigma as max(1, 0.5 + 3 sigma)
// in single precision. Codes are the piximg family's: 0 (an empty image
// writes nothing); -1 for channel counts that differ, a sigma that is negative
// or not finite, a wing of 2^30 or more or one that takes a size plus twice the
// wing beyond 32 bits;
// -2 when working memory cannot be had; -8 for a combination that is not
// implemented. Both sigmas equal to 0 (-0 included) copy src into dst.
//
// Kind 0 is the sampled Gaussian, vertical pass first (GaussFilterKernel):
// uint8 and uint16 with integer taps that sum to 256 and 65536 and exactly
// rounded integer sums; real32 and real64 with the normalised weights of
// ComputeGaussWeights and ComputeGaussianTapsReal64, summed in the sample's
// precision, an axis whose weights are not all finite left unfiltered; the six
// other integer types have no smoothing and answer -8 for any non-zero sigma,
// writing nothing. Kinds 1 and 2 of uint8, uint16, real32 and real64 answer -8
// until their kernels join; kinds 1 and 2 of the six other integer types are
// those types' kind 0: a copy or -8.
//
// GaussFilterKernel is also called directly (the structure tensor calls
// GaussFilterKernel<real32_t, BO_SYMMETRIC> with wings -1, Canny the real32
// BO_REPEAT kernel): it checks the sigmas and wings itself.

#include <cstdint>
#include <type_traits>

#include "piximg/pix_img.h"

// Wings of 2^30 and more would overflow 2 wing + 1.
inline constexpr int kGaussWingLimit = (1 << 30) - 1;

// The wing GaussFilterImage gives a sigma: max(1, trunc(double(3 sigma) + 0.5)),
// with 3 sigma a single-precision product; a sum beyond INT_MAX gives INT_MAX
// and a sigma that is not finite gives 1 (both are refused later).
int GaussEntryWing(float sigma);
// The wing a kernel or driver derives from a sigma when it is given a negative
// one: max(1, trunc(0.5 + 3 sigma)) wholly in single precision; beyond
// INT_MAX, or not finite, as above.
int GaussDerivedWing(float sigma);

// Integer taps of a window of 2 wing + 1 normalised single-precision weights
// (ComputeGaussWeights): symmetric, an even centre tap, summing to exactly 256
// (8-bit taps) or 65536 (16-bit taps). The centre tap is the even integer
// nearest to weights[wing] S; then, outward, each pair of taps takes half the
// weight mass not yet covered by the integer taps, rounded half up and capped
// at what still fits; the outermost pair takes the remainder. A centre tap
// outside 1 .. S - 2 (a filter too narrow or too wide for the scale, or weights
// that are not numbers) gives all taps 0: the axis stays unfiltered.
void QuantizeGaussTaps8(std::uint8_t* taps, const float* weights, int wing);
void QuantizeGaussTaps16(std::uint16_t* taps, const float* weights, int wing);

template <typename T, BorderOption BO>
int GaussFilterKernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                      float sigma_y, const T* border_value);
template <typename T, BorderOption BO>
int GaussFilterKind1Kernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                           float sigma_y, const T* border_value);
template <typename T, BorderOption BO>
int GaussFilterKind2Kernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                           float sigma_y, const T* border_value);

// The margin a kernel reads around its source under BO_IGNORE: wing pixels
// left and right when it filters along x, wing rows above and below when it
// filters along y.
template <typename T>
constexpr bool GaussKernelReadsMargins(int kind) {
  return kind == 0 && (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                       std::is_floating_point_v<T>);
}
