#pragma once
// Two-level 8-bit masks from a fixed threshold: a sample strictly below the
// threshold gives 0, any other sample 255; the invert flag swaps the two.

#include <cstdint>

#include "piximg/pix_img.h"

// The writer behind every binarisation of byte samples. dst is a one-channel
// TYP_UINT8 image; src has dst's width and height and one channel, and its
// samples are read as bytes (the first width bytes of each row). dst may be
// src itself; an image that overlaps the other only in part is refused.
//
// Returns 0; -1 for a missing or unallocated image, widths or heights that
// differ or are below 1, channel counts other than 1, or a partial overlap;
// -3 for dst not TYP_UINT8 or a one-bit src; -2 when the in-place copy of src
// cannot be had. dst is untouched unless the result is 0.
int BinarizeByteImage(PixImg* dst, const PixImg* src, std::uint8_t threshold, bool invert);

// As BinarizeByteImage for a one-channel src of any type but TYP_UINT1 and
// TYP_REAL16, compared in its own type (unsigned, signed or real) with the
// value of that type threshold points to. A NaN sample is not below any
// threshold. dst is always TYP_UINT8, so only a TYP_UINT8 or TYP_INT8 source
// can be binarised in place (other types give -3 there).
//
// Returns the codes of BinarizeByteImage; -1 besides for a null record or
// threshold and for a negative source type; -3 for TYP_UINT1, TYP_REAL16 and
// unknown source types.
int BinarizeSimpleImage(PixImg* dst, const PixImg* src, const void* threshold, bool invert);

// The checks every binarisation starts with: -1 unless dst and src exist, are
// allocated, and share a width and a height of at least 1 and one channel;
// else 0.
int CheckBinarizePair(const PixImg* dst, const PixImg* src);
