#pragma once
// Splitting the channels of an image into several images of fewer channels,
// and joining several images into the channels of one, for uint8_t and
// real32_t samples. Samples are moved bit-exactly.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// dst(y, x, o(k) + j) = srcs[k](y, x, j), where o(k) is the sum of the channel
// counts of the entries before k. Entries may repeat (one grey plane three
// times fills three channels); when their channels add up to fewer than
// dst's, the channels no entry covers receive unspecified values.
// 0; -1 for an unallocated image or null pointer, a sample type other than T,
// an entry of another width or height, an entry that shares a byte with dst
// (the very same rows included), or entries of more channels than dst has;
// -2 when working memory cannot be had. A refused call writes nothing.
template <typename T>
int Interleave(PixImg& dst, const PixImg* const* srcs, std::uint64_t count);

// dsts[k](y, x, j) = src(y, x, o(k) + j); source channels beyond the entries
// are not used. Results and refusals as for Interleave.
template <typename T>
int Deinterleave(PixImg* const* dsts, const PixImg& src, std::uint64_t count);

}  // namespace piximg

// Kernels behind the entry points: no checks; the caller guarantees allocated
// images of one size and type, entries sharing no byte with the single image
// and entry channels adding up to at most the single image's.
int InterleaveImage8(PixImg& dst, const PixImg* const* srcs, std::uint64_t count);
int InterleaveImage32(PixImg& dst, const PixImg* const* srcs, std::uint64_t count);
int DeinterleaveImage8(PixImg* const* dsts, const PixImg& src, std::uint64_t count);
int DeinterleaveImage32(PixImg* const* dsts, const PixImg& src, std::uint64_t count);
