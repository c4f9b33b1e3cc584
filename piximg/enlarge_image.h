#pragma once
// The enlarging kernels of the general resampler (ScaleImageWithQuality): a
// destination at least as large as the source in both axes, every sample
// taken from the nearest source sample or interpolated between the four
// around its centre.
//
// Positions: ratio = Ws / Wd divided in double precision and kept in single
// precision (likewise for rows).
//  - nearest: source column trunc((i + 0.5) * ratio) in double precision,
//    clamped to the source;
//  - bilinear: f = (i + 0.5) * ratio - 0.5 in double precision, rounded to
//    single; left column x0 = trunc(f) clamped to the source, right column
//    min(x0 + 1, Ws - 1), weight wx = f - x0 in single precision, limited to
//    [0, 1]. Every sample is
//      v = ((TL * (1 - wx)) * (1 - wy) + (TR * wx) * (1 - wy)) + (BL * (1 - wx)) * wy
//          + (BR * wx) * wy
//    with the weights and their complements in single precision and the
//    arithmetic in single precision (samples converted to float, so 32- and
//    64-bit samples keep 24 significant bits), or in double precision for
//    real64_t. Integer results are v + 0.5 (v - 0.5 below zero) truncated
//    and saturated at the type's limits. real32_t rows take the interpolation
//    form a = (BL - TL) * wy + TL, b = (BR - TR) * wy + TR, v = a * (1 - wx) +
//    b * wx for their leading samples in groups of 4 (all but the last
//    n mod 4 samples of a row) and the form above for the rest; every
//    processor gives the same bits.

#include "piximg/pix_img.h"

// T: uint8_t, uint16_t, uint32_t, uint64_t, int8_t, int16_t, int32_t,
// int64_t, real32_t, real64_t. dst and src: allocated images of T's type
// and one channel count, dst no narrower and no lower than src. Equal sizes
// copy; an empty dst gives 0 and nothing is written. 0; the record check's
// -1 for a null or unallocated record; -1 for another type or channel count,
// an empty src with a non-empty dst or a dst smaller than src in an axis;
// -2 when the column tables cannot be had; -4 when a source row lies at a
// null address (the rows above it are written).
template <typename T>
int EnlargeImageNearest(PixImg* dst, const PixImg* src);
template <typename T>
int EnlargeImageBilinear(PixImg* dst, const PixImg* src);

// Half-precision samples: quality QO_PIXEL enlarges by the nearest sample;
// QO_SUBPIXEL only copies equal sizes and answers -3 for a real enlargement;
// any other quality -3 before any other test.
int EnlargeImageReal16(PixImg* dst, const PixImg* src, int quality);
