#pragma once
// The smoothed gradient structure tensor of a single-precision image, and the
// steps it is built from: central differences, element-wise products and
// differences, and the box mean.

#include "piximg/pix_img.h"

// j11 = S(Ix Ix), j12 = S(Ix Iy), j22 = S(Iy Iy) for the central differences
// Ix, Iy of src (CentralDifferenceGradient). S is the box mean of half-widths
// trunc(sigma_x) across and trunc(sigma_y) down with mirrored borders
// (box_smoothing), else the sampled Gaussian of sigmas sigma_x, sigma_y with
// wings max(1, trunc(0.5 + 3 sigma)) and mirrored borders. With centred,
// S(Ix)^2, S(Ix) S(Iy) and S(Iy)^2 are subtracted (the local covariance of the
// gradient). Every channel on its own. All four images are real32 of one size
// and channel count; src may be one of the outputs (it is then read from a
// copy). 0; the allocation check's code; -1 for another type, size or channel
// count, outputs that share memory, a source partially overlapping an output,
// a non-null reserved pointer, a sigma that is negative or not finite, a box
// half-width above 2^20 or a Gaussian wing above 2^20; -2 when memory is
// refused. A refused call writes nothing; after a failure in the computation
// the outputs may hold partial results.
int StructureTensor(PixImg& j11, PixImg& j12, PixImg& j22, const PixImg& src, bool box_smoothing, bool centred,
                    real32_t sigma_x, real32_t sigma_y, const void* reserved);

// dx(x) = src(x + 1) - src(x - 1) and dy likewise along the columns, the edge
// sample repeated beyond the border and the difference not halved (a row 1,
// 4, 9, 16 gives 3, 8, 12, 7; one column gives 0). Either output may be null.
// 0; -1 unless the given outputs are real32 images of src's size and channels
// that share no memory with src or with each other.
int CentralDifferenceGradient(PixImg* dx, PixImg* dy, const PixImg& src);

// dst = a - b and dst = a b on real32 samples, each correctly rounded. An
// operand may be a full image, one row, one pixel or one sample (repeated over
// dst); dst may be an operand itself. 0, -1 (shapes or types), -2.
int SubtractImagesReal32(PixImg* dst, const PixImg* a, const PixImg* b);
int MultiplyImagesReal32(PixImg* dst, const PixImg* a, const PixImg* b);

// Running box mean with mirrored borders (edge sample repeated) over
// 2 half_y + 1 rows, then 2 half_x + 1 columns; zero half-widths copy. dst and
// src real32 of one format. 0, -1, -2.
int BoxMeanFilterReal32Kernel(PixImg& dst, const PixImg& src, int half_x, int half_y);
