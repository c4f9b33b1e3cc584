#pragma once
// Area downscaling for every averaged sample type: every destination sample
// is the mean of a block of whole source samples. Source line i of S (rows,
// then columns) belongs to destination line floor((2i + 1) * D / (2S)); rows
// are reduced before columns, and integer types round after each axis.
//
// Mean of the sum s of b samples:
//   uint8_t, uint16_t, uint32_t  (s + floor(b/2)) / b
//   int8_t, int16_t, int32_t     (s + floor(b/2)) / b for s >= 0, (s - floor(b/2)) / b
//                                for s < 0, truncating: halves away from zero
//   uint64_t, int64_t            s summed and divided in single precision, truncated
//                                toward zero (saturated where the quotient passes the
//                                type's range)
//   real32_t, real64_t           s summed in line order and divided in the type's precision
// Integer sums are exact for any number of lines. A one-channel source exactly
// three times as wide as the destination averages each run of three samples
// a, b, c directly: (a + b + c + 1) / 3 for unsigned types, the nearest
// integer (no ties) for signed ones, also exactly for the 64-bit types, and
// ((a + b) + c) / 3 for real types.

#include <cstdint>

#include "piximg/pix_img.h"

// T: uint8_t, uint16_t, uint32_t, uint64_t, int8_t, int16_t, int32_t, int64_t,
// real32_t, real64_t. dst no wider and no taller than src, both allocated with
// the type of T and the same channel count (else -1, also for null records;
// the code of a failed record check is -1 too). Equal sizes copy. 0, or -2
// when working memory cannot be had; an empty dst gives 0. A refusal writes
// nothing.
template <typename T>
int DownscaleImageByArea(PixImg* dst, const PixImg* src);

// The single-axis passes: rows only (equal widths) and columns only (equal
// heights). The caller has checked both records; the rows pass still answers
// -1 for a source without pixel memory and -4 (INTERNAL_ERROR) for a
// destination without it, before anything is written.
template <typename T>
int DownscaleRowsByArea(PixImg* dst, const PixImg* src);
template <typename T>
int DownscaleColumnsByArea(PixImg* dst, const PixImg* src);

// The rows pass of the wide integer types (T: uint16_t, uint32_t, uint64_t,
// int16_t, int32_t, int64_t), under the name the tile reduction gives it:
// every destination row is the mean of its group of source rows. In this
// order: -1 for channel counts or types that differ (also from T's); 0 for
// an empty dst, nothing written; -1 for an empty src, different widths or a
// taller dst; equal heights copy; -2 when the sums cannot be had; -4 for a
// dst without pixel memory.
template <typename T>
int AverageTileRows(PixImg* dst, const PixImg* src);
