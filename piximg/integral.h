#pragma once
// Integral images: running sums of an image's samples down its columns, along
// its rows, or both (the summed-area table).
//
// Built so far: 8-bit sources into 32-bit unsigned destinations, the pair the
// box sums of detectors and glare measures read. The other type pairs join
// this header with their family. 32-bit sums wrap modulo 2^32: a box sum read
// as the unsigned difference of corners is exact while the box's true sum is
// below 2^32.

#include "piximg/pix_img.h"

// dst (allocated, src's width, height and channels) receives, for every
// sample, the sum of the samples of its channel
//   DO_VERTICAL:   from row 0 down to its own row, in its column;
//   DO_HORIZONTAL: from column 0 to its own column, in its row;
//   DO_BOTH:       over the rectangle from (0, 0) to itself (the vertical
//                  sums, then the horizontal sums of those).
// Returns 0 (nothing is written for an image without samples); -1 for a null
// record, an unallocated or inconsistent image, sizes or channel counts that
// differ, or images that share memory; -3 for a type pair other than
// TYP_UINT32 from TYP_UINT8; -4 for a direction other than the three. dst is
// untouched unless the result is 0.
int IntegrateImage(PixImg* dst, const PixImg* src, DirectionOption direction = DO_BOTH);
