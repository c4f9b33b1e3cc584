#pragma once
// Score maps of a network into probabilities, with a fast exponent: the
// float whose bits are trunc(t * 12102203.0f) + 1064866805 for t between
// -87.98941040039062 and 88.72274017333984 (exclusive), 1077 at or below the
// lower bound (and for NaN), 2138607413 at or above the upper one. (12102203
// is 2^23 / ln 2 rounded down, 1064866805 is 127 * 2^23 - 486411; fastexp(0)
// is 0.97100765.)

#include "piximg/pix_img.h"

namespace qz::laapl {

// The fast exponent above, of one value and of n values in place.
float FastExponent(float t);
void FastExponentRow(float* values, int n);

// Per pixel across its channels: dst[c] = fastexp((src[c] - max) *
// multiplier) / (eps + the pixel's sum of those). dst: allocated, of src's
// width, height, channels and type (it may be src itself). 0; -1 for
// another format (dst untouched); the image core's negative code.
int ComputeSoftMaxChannelwiseApprox(PixImg& dst, const PixImg& src, float eps, float multiplier = 1.0f);

// Along every column of a one-channel image: dst[y][x] = e / (eps + the
// column's sum of e), e the image core's fast exponent (OperateImageUnary
// UNOP_EXP, precision 2) of (src[y][x] - the column's maximum) * multiplier.
// Same preconditions and results.
int ComputeSoftMaxColumnwise(PixImg& dst, const PixImg& src, float eps, float multiplier);

}  // namespace qz::laapl
