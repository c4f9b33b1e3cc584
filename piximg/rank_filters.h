#pragma once
// Local-histogram filters of byte images of 1 to 16 interleaved channels,
// every channel filtered by itself over a window of (2 wing_x + 1) columns by
// (2 wing_y + 1) rows centred on each pixel:
//  - MedianFilterImage: the median of the window's samples, the t-th
//    smallest for t = floor(n / 2) + 1 (the upper middle one when a border
//    leaves an even count n);
//  - RangeMeanFilterImage: the mean, rounded half up, of those window samples
//    that lie within e of the centre sample (the band [v - e, v + e]), e =
//    trunc(float(r * 256) + 0.5); from r = 254.5 / 256 on every sample lies
//    in the band (a rounded box mean), at r = 0 only samples equal to the
//    centre do (the image is kept), and an empty band (e < 0, from
//    r <= -1.5 / 256 on) gives 0.
//
// Window positions outside the image, by the border option:
//   BO_REPEAT     the nearest edge pixel (row and column clamped)
//   BO_CYCLIC     the image repeats (index mod the extent)
//   BO_SYMMETRIC  the mirror image with the edge pixel repeated (period
//                 twice the extent: -1 -> 0, -2 -> 1, n -> n - 1)
//   BO_CONSTANT   border_value, one byte per channel
//   BO_VOID       nothing: the window holds the positions inside the image
//   BO_IGNORE     the source's own memory around the image: src must be a
//                 region of a larger image with a margin of wing_x pixels
//                 and wing_y rows on every side (checked against the pixel
//                 block where the record has one)
// An image narrower than 2 wing_x or lower than 2 wing_y, or both wings 0,
// comes out unfiltered (in both directions, whatever the border option).
//
// dst: allocated with src's size, channel count and type (TYP_UINT8); it may
// be src itself (the same first row and stride: the filter then reads a
// copy). Returns 0; -1 for a null record, formats that differ, another type,
// a negative wing, a border option outside 0..5, BO_CONSTANT without a
// border value, a NaN r, an image without a consistent pixel buffer, a
// BO_IGNORE margin outside the source's pixel block, or images that share
// some but not all bytes; -3 for a channel count outside 1..16; -2 when the
// copy of an in-place call cannot be had. A refused call writes nothing.
// Working tables come from the heap; std::bad_alloc passes through with
// nothing written.

#include <cstdint>

#include "piximg/pix_img.h"

int MedianFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                      const std::uint8_t* border_value = nullptr);

int RangeMeanFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                         const std::uint8_t* border_value, float r);
