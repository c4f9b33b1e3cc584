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
// writing nothing. Kind 2 of uint8, uint16, real32 and real64 is the tent
// filter (GaussFilterTentKernel, below); their kind 1 answers -8 until its
// kernels join. Kinds 1 and 2 of the six other integer types copy or answer -8.
//
// GaussFilterKernel is also called directly (the structure tensor calls
// GaussFilterKernel<real32_t, BO_SYMMETRIC> with wings -1, Canny the real32
// BO_REPEAT kernel): it checks the sigmas and wings itself.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "piximg/copy.h"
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

// ---- kinds 1 and 2 -------------------------------------------------------------
//
// The kind-1 and kind-2 kernels of uint8, uint16, real32 and real64 are
// adapters (GaussKindAdapter): both sigmas equal to 0 (-0 included, NaN not)
// copy src, anything else goes, with the border option as a value, the
// border pointer and both sigmas as received, to the kind's entry of the type
// (GaussFilterKind1Vector, GaussFilterKind2Vector). The wings are dropped:
// these kinds take their extent from the sigmas. The six integer types
// without smoothing take the kind-0 kernel under kind 1 and
// GaussFilterKind2Stub, which refuses with -8, under kind 2.

// The entries of kinds 1 and 2: (dst, src, border option 0..5, border pixel,
// sigma_x, sigma_y). Kind 1 is specialised for uint8, uint16 (the triangle
// box) and real32, real64 (the recursive Gaussian).
template <typename T>
int GaussFilterKind1Vector(PixImg& dst, const PixImg& src, int border, const T* border_value,
                           float sigma_x, float sigma_y);
template <typename T>
int GaussFilterKind2Vector(PixImg& dst, const PixImg& src, int border, const T* border_value,
                           float sigma_x, float sigma_y);
template <typename T>
int GaussFilterKind2Stub(PixImg& dst, const PixImg& src, int border, const T* border_value,
                         float sigma_x, float sigma_y);

template <typename T>
using GaussKindEntry = int (*)(PixImg&, const PixImg&, int, const T*, float, float);

template <typename T, BorderOption BO, GaussKindEntry<T> kEntry>
int GaussKindAdapter(PixImg& dst, const PixImg& src, float sigma_x, float sigma_y,
                     const T* border_value) {
  if (sigma_x == 0.0f && sigma_y == 0.0f) {
    if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
    return CopyImageRowsBySampleSize(dst, src);
  }
  return kEntry(dst, src, static_cast<int>(BO), border_value, sigma_x, sigma_y);
}

// The tent radius of a kind-2 axis: trunc(2 sigma), doubled in single
// precision; a sigma whose double is not a number or leaves 32 bits gives
// INT_MIN (no pass along that axis).
int GaussTentRadius(float sigma);
// The radii up to which the tent's sums and divisor are exact: uint8 sums
// 255 (r + 1)^2 in 32 bits; the other types are bound by (r + 1)^2 itself
// (uint16 sums in 64 bits beyond radius 180). Larger radii are refused.
inline constexpr int kGaussTentRadiusLimit8 = 2900;
inline constexpr int kGaussTentRadiusLimit = 46339;

// The kind-2 filter with radii rx and ry (an axis with a radius below 1 is
// not filtered; both below 1 copy). Checks channels, the border option and
// pointer and the radius limits (-1, -8) before anything is written; -2 when
// working memory cannot be had.
template <typename T>
int GaussFilterTentKernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                          const T* border_value);

// Kind 1 of uint8 and uint16: the triangle of radius r = trunc(sigma) convolved
// with a box of 2r + 1 (weights 1 3 4 3 1 over 12 at r = 1), exact running
// sums (32 bits while exact, 64 beyond), radius above 65535 refused with -1.
// uint8 divides in single precision, rounding half to even in the lanes of
// whole 16-lane blocks and truncating in the others, as kind 2 does; uint16
// divides as integers. Both filter along x first. Under BO_VOID only the
// positions 2r from both ends are computed (none for 4r + 1 samples or
// fewer), the others keeping what dst held.
int GaussTriangleBoxRadius(float sigma);
inline constexpr int kGaussTriangleBoxRadiusLimit = 65535;
int GaussTriangleBox8(PixImg& dst, const PixImg& src, int border, const std::uint8_t* border_value,
                      float sigma_x, float sigma_y);
int GaussTriangleBox8Kernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                            const std::uint8_t* border_value);
int GaussTriangleBox16(PixImg& dst, const PixImg& src, int border,
                       const std::uint16_t* border_value, float sigma_x, float sigma_y);
int GaussTriangleBox16Kernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                             const std::uint16_t* border_value);
// Kind 1 of real32 and real64: a causal then an anticausal second-order
// recursion per axis (x first), in the sample's precision; a sigma that is
// not positive and finite, or whose pole is not finite (near 2.1306), leaves
// its axis as it is. Under BO_VOID lines of 3 samples or fewer are left as
// dst held them.
int GaussRecursiveReal32(PixImg& dst, const PixImg& src, int border, const real32_t* border_value,
                         float sigma_x, float sigma_y);
int GaussRecursiveReal32Kernel(PixImg& dst, const PixImg& src, int border,
                               const real32_t* border_value, float sigma_x, float sigma_y);
int GaussRecursiveReal64(PixImg& dst, const PixImg& src, int border, const real64_t* border_value,
                         float sigma_x, float sigma_y);
int GaussRecursiveReal64Kernel(PixImg& dst, const PixImg& src, int border,
                               const real64_t* border_value, float sigma_x, float sigma_y);

template <>
int GaussFilterKind1Vector<std::uint8_t>(PixImg&, const PixImg&, int, const std::uint8_t*, float,
                                         float);
template <>
int GaussFilterKind1Vector<std::uint16_t>(PixImg&, const PixImg&, int, const std::uint16_t*, float,
                                          float);
template <>
int GaussFilterKind1Vector<real32_t>(PixImg&, const PixImg&, int, const real32_t*, float, float);
template <>
int GaussFilterKind1Vector<real64_t>(PixImg&, const PixImg&, int, const real64_t*, float, float);

template <typename T>
constexpr bool kGaussSmoothedType = std::is_same_v<T, std::uint8_t> ||
                                    std::is_same_v<T, std::uint16_t> ||
                                    std::is_floating_point_v<T>;

// The margin a kernel reads around its source under BO_IGNORE, in pixels
// left and right (mx) and rows above and below (my): kind 0 the wing of a
// filtered axis, kind 2 the tent radius of a filtered axis (nothing when both
// sigmas are 0).
template <typename T>
void GaussKindMargins(int kind, int wing_x, int wing_y, float sigma_x, float sigma_y, int& mx,
                      int& my) {
  mx = my = 0;
  if (!kGaussSmoothedType<T>) return;
  if (kind == 0) {
    mx = sigma_x > 0.0f ? wing_x : 0;
    my = sigma_y > 0.0f ? wing_y : 0;
  } else if (kind == 1 && !(sigma_x == 0.0f && sigma_y == 0.0f)) {
    if constexpr (std::is_floating_point_v<T>) {
      mx = sigma_x > 0.0f && sigma_x < INFINITY ? 2 : 0;
      my = sigma_y > 0.0f && sigma_y < INFINITY ? 2 : 0;
    } else {
      const int rx = GaussTriangleBoxRadius(sigma_x), ry = GaussTriangleBoxRadius(sigma_y);
      mx = rx >= 1 && rx <= kGaussTriangleBoxRadiusLimit ? 2 * rx : 0;
      my = ry >= 1 && ry <= kGaussTriangleBoxRadiusLimit ? 2 * ry : 0;
    }
  } else if (kind == 2 && !(sigma_x == 0.0f && sigma_y == 0.0f)) {
    const int rx = GaussTentRadius(sigma_x), ry = GaussTentRadius(sigma_y);
    mx = rx > 0 ? rx : 0;
    my = ry > 0 ? ry : 0;
  }
}
