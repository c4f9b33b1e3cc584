#pragma once
// Integral images: running sums of an image's samples down its columns, along
// its rows, or both (the summed-area table), for every accepted pair of
// source and destination sample types.

#include "piximg/pix_img.h"

// dst (allocated by the caller with src's width, height and channels)
// receives, for every sample, the sum of the samples of its channel
//   DO_VERTICAL:   from row 0 down to its own row, in its column;
//   DO_HORIZONTAL: from column 0 to its own column, in its row;
//   DO_BOTH:       over the rectangle from (0, 0) to itself: the column sums,
//                  then the running sums along each row of those.
// Every sum is held in dst's type: a sample enters it first (zero extension
// of unsigned, sign extension of signed integers, the nearest value for a
// real destination), integer sums wrap modulo 2^bits (a box sum read as the
// unsigned difference of corners stays exact while the box's true sum fits),
// and real sums round after every addition in the order above, each sum
// starting from +0 (so -0 becomes +0).
//
// Accepted pairs: a destination at least as wide as the source, of the same
// class or real; or an integer source into any strictly wider destination of
// either signedness. A real source goes only into a real destination. The
// pairs computed are those accepted, except the one-bit and half-precision
// types, which answer -3 (with any source, for such a destination).
//
// dst may be src itself (integration in place). Returns 0; -1 for a null
// record, a type without class, a refused pair, pixels missing, sizes or
// channel counts that differ (or are not positive; zero channels in both
// images is accepted and writes nothing), or images that overlap other than
// as the very same image of one type; -3 for the one-bit or half-precision
// types; -4 for a direction other than the three. dst is untouched unless
// the result is 0.
int IntegrateImage(PixImg* dst, const PixImg* src, DirectionOption direction = DO_BOTH);
