#pragma once
// Reduction of the channels of every pixel to one sample: the grey conversion
// of multi-channel images.

#include "piximg/pix_img.h"

// Reduction codes; the numbers are shared with the matching BiOp codes.
enum CoOp : std::int32_t {
  COOP_MIN = 1,  // smallest channel sample
  COOP_MAX = 2,  // largest channel sample
  COOP_ADD = 3,  // reserved
  COOP_ADF = 5,  // largest minus smallest channel sample
  COOP_AVE = 7,  // mean of the channel samples
};

namespace piximg {

// dst (one channel, src's width and height) = the reduction of src's channels.
template <typename TD, typename TS, CoOp OP>
int ReduceChannels(PixImg* dst, const PixImg* src);

// Mean of the channels rounded to nearest, halves upwards:
// floor((S + floor(C / 2)) / C) for the channel sum S of a C-channel pixel; a
// one-channel source is copied. dst may be the source's own memory when it
// starts at the source's first row with the same stride (the source is then
// read from a copy). 0; -1 for an unallocated or null image, a destination not
// TYP_UINT8 with one channel, a source not TYP_UINT8 or of more than 257
// channels, differing sizes, or images that share some but not all bytes; -2
// when working memory cannot be had. A refused call leaves dst unchanged.
template <>
int ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>(PixImg* dst, const PixImg* src);

}  // namespace piximg

// Unfolds src's channels into one long row per image row and shrinks it by
// the channel count (2 to 257). The caller guarantees valid, non-overlapping
// TYP_UINT8 images of equal size, dst with one channel.
int AverageChannelsKernel8(PixImg& dst, const PixImg& src);
