#pragma once
// The median filters of byte images with a fixed border rule.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// Replaces every sample of every channel by the median of the same channel's
// samples in the window of (2 wing_x + 1) columns by (2 wing_y + 1) rows
// centred on it: the t-th smallest for t = floor(n / 2) + 1 of the window's n
// samples (the upper middle one when n is even). Window positions outside the
// image, by BO:
//   BO_REPEAT  the nearest edge pixel (every window holds all its positions)
//   BO_VOID    none: the window holds only the positions inside the image
//   BO_IGNORE  the memory around src, which must be a region of a larger
//              image with wing_x pixels and wing_y rows on every side
//              (checked against src's pixel block when it has one)
// Windows larger than the image keep that definition (clamped, clipped, or
// read around src); both wings 0 copy src. The same engine as
// MedianFilterImage, whose BO_REPEAT results these equal wherever that
// filter filters (images at least 2 wing_x wide and 2 wing_y high).
//
// dst has src's size, channel count (1 to 16) and type and may be src itself
// (the filter then reads a copy, with its margins under BO_IGNORE). Returns 0;
// the allocation checks' codes for unallocated records; -1 for sizes that
// differ, a type other than TYP_UINT8, a border value (this filter takes
// none), a negative wing, channel counts that differ, a window of 2^31
// positions or more, a BO_IGNORE margin outside src's block, or images that
// share some but not all bytes; -3 for more than 16 channels; -2 when memory
// cannot be had (the copy of an in-place call before anything is written;
// the engine's small tables later, when dst may be partly written). A refusal
// writes nothing.
template <typename T, BorderOption BO>
int FilterMedian(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                 const T* border_value = nullptr);

template <>
int FilterMedian<std::uint8_t, BO_REPEAT>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                          const std::uint8_t* border_value);
template <>
int FilterMedian<std::uint8_t, BO_VOID>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                        const std::uint8_t* border_value);
template <>
int FilterMedian<std::uint8_t, BO_IGNORE>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                          const std::uint8_t* border_value);

}  // namespace piximg
