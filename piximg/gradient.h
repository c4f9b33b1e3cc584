#pragma once
// Derivatives of an image: the horizontal and vertical difference images of
// GetImageGradient, and the unchecked central differences of the edge
// detector and the structure tensor.

#include "piximg/pix_img.h"

// The difference operators of GetImageGradient. Every difference is the later
// sample minus the earlier one along its axis (dx grows to the right, dy
// downwards); each odd code is the even one before it without its
// normalisation.
//   0, 1  dx = s(x+1, y) - s(x-1, y), dy = s(x, y+1) - s(x, y-1); code 0 times 0.5
//   2, 3  dx = s(x, y) - s(x-1, y-1), dy = s(x-1, y) - s(x, y-1); code 2 times
//         0.7071067690849304 (1/sqrt 2 in single precision)
//   4..7  one-sided differences: dx to the left (4, 6) or right (5, 7), dy to
//         the top (4, 5) or bottom (6, 7)
//   8, 9  Scharr: 3 (Dx above + Dx below) + 10 Dx, Dx the central difference
//         (dy likewise across); code 8 divided by 32
enum GradientMethod : int {
  GMO_STRAIGHT_CROSS = 0,
  GMO_STRAIGHT_CROSS_DRAFT = 1,
  GMO_DIAGONAL_CROSS = 2,
  GMO_DIAGONAL_CROSS_DRAFT = 3,
  GMO_TRIANGLE_TOP_LEFT = 4,
  GMO_TRIANGLE_TOP_RIGHT = 5,
  GMO_TRIANGLE_BOTTOM_LEFT = 6,
  GMO_TRIANGLE_BOTTOM_RIGHT = 7,
  GMO_SCHARR_32 = 8,
  GMO_SCHARR_DRAFT = 9,
};

// Writes the horizontal derivative of src into dx and the vertical one into
// dy (either may be null), every channel on its own, for int8, int16, int32,
// int64, real32 and real64 sources; the outputs have src's size, channel count
// and type. Arithmetic is MergeImage's for the type (8- and 16-bit integers
// saturate at every step, 32- and 64-bit wrap, the division of code 8 rounds
// half away from zero) and the factors of codes 0 and 2 round as
// LinTransformImage rounds them.
//
// Edges, by border: the cross operators (0 to 3) take the edge sample for the
// one outside neighbour under BO_REPEAT and BO_SYMMETRIC (one-sided
// differences) and give 0 there under BO_VOID; the one-sided operators (4 to
// 7) give 0 on their open edge under all three; Scharr gives 0 on the
// one-pixel frame under BO_VOID only, and any image narrower or lower than 3
// comes out all zero under every border.
//
// Returns 0 (nothing written for an image without samples or two null
// outputs); -1 for a null or unallocated src, a negative, one-bit or unsigned
// type, a negative size, an output that differs from src in width, height,
// channel count or type, has no pixels, or shares memory with src or with the
// other output; -3 for half-precision or unknown types, a method outside 0 to
// 9, or a border the operator does not take (anything but BO_REPEAT,
// BO_SYMMETRIC and BO_VOID; Scharr on 3 x 3 or more takes BO_VOID only); -2
// when the Scharr temporary cannot be had. A refusal writes nothing.
int GetImageGradient(PixImg* dx, PixImg* dy, const PixImg* src, GradientMethod method,
                     BorderOption border);

// GetImageGradient's GMO_STRAIGHT_CROSS_DRAFT under BO_REPEAT for real32
// images, unchecked: dx(x, y) = s(x+1, y) - s(x-1, y) inside, single
// differences in the first and last column (0 for one column), dy likewise
// along the columns; the difference is not halved. The outputs (either may be
// null) have at least src's size and its channel count, and share no memory
// with src. Returns 0.
int CentralDifferenceGradientReal32(PixImg* dx, PixImg* dy, const PixImg* src);
