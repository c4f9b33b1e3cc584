#pragma once
// The Gaussian blur of the image core.

#include "piximg/pix_img.h"

// Smooths every channel of src into dst with a separable Gaussian of standard
// deviation sigma_x along the rows and sigma_y along the columns; a sigma of 0
// leaves its axis alone and both 0 copy src. dst may be src itself.
//
// kind 0, the sampled Gaussian: each axis's window has wing = max(1,
// trunc(3 sigma + 0.5)) samples on either side (sigma 1 gives 3, 2 gives 6),
// weighted by the normalised exp(-k^2 / (2 sigma^2)); the vertical pass runs
// first and the horizontal pass filters its rounded results. uint8 and uint16
// images are filtered exactly in integers: the weights become integer taps
// summing to 256 or 65536 and every window sum is rounded to nearest; a sigma
// so small or so large that the scale cannot express it (uint8 at 0.25 or 110)
// leaves its axis unfiltered. The integer types without smoothing (uint32,
// uint64, int8, int16, int32, int64) only copy: any non-zero sigma gives -3.
// real32 and real64 images are filtered with the normalised weights as they
// are, summed in the sample's precision (real64 divides every window by the
// double sum of its taps); a sigma so small that its weights are not finite
// (1e-30) leaves its axis unfiltered, and a NaN or infinite sample spreads
// only within its window.
//
// kind 2, the tent: each axis is smoothed with the triangle of radius
// r = trunc(2 sigma) (doubled in single precision), weights r + 1 - |d| over
// (r + 1)^2, evaluated with running sums so that the cost per pixel does not
// grow with sigma; an axis with a radius below 1 is not filtered (both below 1
// copy). uint8 filters along x first and divides in single precision,
// rounding half to even in the lanes of whole 16-lane blocks (the image rows
// of the x pass, the samples of a row in the y pass) and truncating in the
// remaining lanes; uint16 filters along y first with exact sums and truncating
// division; real32 (x first) and real64 (y first) carry their sums from
// position to position, the drift of that running form being the result.
// Radii above 2900 (uint8) or 46339 (the others) are refused with -1; the six
// integer types without smoothing give -3 for a non-zero sigma. Under BO_VOID
// the positions within r of an edge keep the pass's input.
//
// kind 1: uint8 and uint16 smooth each axis (x first) with the triangle of
// radius r = trunc(sigma) convolved with a box of 2r + 1 samples (weights
// 1 3 4 3 1 over 12 at r = 1), exact running sums, uint8 rounding as kind 2
// does and uint16 truncating; radii above 65535 are refused with -1, and
// under BO_VOID only positions 2r from both ends are computed (none on lines
// of 4r + 1 samples or fewer), the others keeping what dst held. real32 and
// real64 run a second-order recursive filter per axis, causal then
// anticausal, whose pole comes from sigma; its smoothing is not monotonic in
// sigma (it vanishes near 2.1306, where the axis is left as it is). The
// margins read under BO_IGNORE are 2r (integers) or 2 (reals) per filtered
// axis. The six integer types without smoothing answer as in kind 0.
//
// Samples outside the image come from the border option: BO_REPEAT the edge,
// BO_CYCLIC the opposite side, BO_SYMMETRIC the mirror with the edge repeated
// (windows longer than the image fold as often as needed), BO_CONSTANT the
// pixel border_value points to (one sample of the image's type per channel),
// BO_VOID none (each window is renormalised by the weights inside the image),
// BO_IGNORE the memory around src, which must hold the wings' margins (checked
// against src's allocation block when it carries one; in place, src is copied
// with its margins first).
//
// Returns 0; -1 for a null record, differing sample types, an unallocated dst
// or src, sizes or channel counts that differ, BO_CONSTANT without a border
// value, a sigma that is negative or not finite, a wing of 2^30 or more (or
// one that takes a size plus twice the wing beyond 32 bits), a dst
// that overlaps src partly (or, under BO_IGNORE, the margin src is read with),
// or a BO_IGNORE margin outside src's block; -3 for a border option outside
// BorderOption, a kind outside 0..2, the one-bit or half-precision type, or a
// combination not implemented; -2 when working memory cannot be had; -4 for an
// internal failure. dst is untouched unless the result is 0.
int GaussFilterImage(PixImg* dst, const PixImg* src, float sigma_x, float sigma_y,
                     BorderOption border, int kind = 0, const void* border_value = nullptr);
