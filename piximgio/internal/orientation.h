#pragma once
// Placement of decoded pixels upright, by the orientation a file declares
// (TIFF tag 274, EXIF Orientation): 1 as stored, 2 mirrored left-right, 3 half
// turn, 4 mirrored top-bottom, 5 transposed, 6 stored rows are the displayed
// columns from the right, 7 transverse, 8 stored rows are the displayed
// columns from the left; 0 means the file gave none.
//
// Readers decode orientations 0 to 4 into the caller's image and place it in
// place (dst and src the same record); for 5 to 8 they decode into a scratch
// image of the stored shape and place it from there into dst.

#include <cstdint>

#include "piximg/pix_img.h"

// 0, 1 and values above 8 change nothing and return 0. Otherwise the result of
// the flips and transposition it is built from; orientations 7 and 8 mirror
// src in place before transposing it.
template <typename T>
int ApplyOrientation(PixImg& dst, PixImg& src, std::uint16_t orientation);

// The member of ApplyOrientation for dst's sample type; -8 for a type code
// outside 0 to 11.
int ApplyOrientationOfType(PixImg& dst, PixImg& src, std::uint16_t orientation);
