#pragma once
// Reduction of the channels of every pixel to one sample: the grey conversion
// of multi-channel images.

#include "piximg/pix_img.h"

// Reduction codes of the channel and tile reductions; the numbers are shared
// with the matching BiOp codes.
enum CoOp : std::int32_t {
  COOP_MIN = 1,  // smallest sample
  COOP_MAX = 2,  // largest sample
  COOP_ADD = 3,  // sum
  COOP_ADF = 5,  // largest minus smallest sample
  COOP_MUL = 6,  // product
  COOP_AVE = 7,  // mean
  COOP_SSQ = 10,  // sum of squares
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

// The plain-code reduction of every pixel's channels to one sample, for every
// sample type but one-bit and half precision. dst: an allocated one-channel
// image of src's width, height and type, written only. op: COOP_MIN, COOP_MAX,
// COOP_ADF (largest minus smallest, as BIOP_DIF computes it: saturated for
// 8- and 16-bit signed samples, wrapped for 32- and 64-bit ones) or COOP_AVE
// (the mean rounded per type as DownscaleImageByArea averages a run of
// samples; for three channels the nearest value). A one-channel src is copied
// whatever op is.
// 0; the record check's code (-1) for an unallocated dst or src, or null;
// -1 (BAD_ARGS) for differing sizes or types or a dst of more than one
// channel; -3 (NOT_IMPLEMENTED) for one-bit, half-precision or unknown types
// and for any other op on two or more channels; -2 (NO_MEMORY) when a
// temporary cannot be had. dst is written only by a call that returns 0.
int ReduceImageChannels(PixImg* dst, const PixImg* src, int op);

// dst (one channel) row r = op over rows r * n .. r * n + n - 1 of src, sample
// by sample, through MergeImage with the BiOp code op. 0, -1 for a dst of
// more than one channel or n <= 1, or MergeImage's first negative code.
int ReduceInterleavedRows(PixImg* dst, const PixImg* src, int n, int op);
