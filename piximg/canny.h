#pragma once
// The Canny edge detector of the image core.

#include "piximg/pix_img.h"

namespace piximg {

// The edge map of a one-channel image: 255 on edge pixels, 0 elsewhere.
//
// Steps: the image as real32, smoothed by the kind-0 Gaussian of sigma under
// BO_REPEAT (sigma 0: no smoothing); central differences DX, DY without
// halving (single differences in the first and last column and row); the
// magnitude sqrt(DX^2 + DY^2); the thresholds low_ratio M and high_ratio M,
// M the largest magnitude. A pixel of magnitude v >= low is a candidate when
// it is a maximum across its gradient direction (vertical when
// 0.41421357 |DY| > |DX|, horizontal when |DY| < 0.41421357 |DX|, else the
// diagonal by the sign of DX DY, none when DX DY is 0), strictly above the
// neighbour that comes first in raster order and at least the other one
// (neighbours beyond the edges are the edge pixels). Every 8-connected group
// of candidates holding a magnitude >= high becomes edge. Then four thinning
// passes (left-top, right-top, right-bottom, left-bottom), each clearing, from
// the map as it was before the pass, an edge pixel whose horizontal neighbour
// on that side is set and whose vertical neighbour on that side is set or
// lies outside the image.
//
// dst is a one-channel uint8 image of src's size and may be src itself.
// Returns 0; -1 for an unallocated record, a type other than uint8, a src
// with other than one channel, a dst of another size or channel count, a
// sigma that is negative or not finite (or so large that its window passes
// 2^30), or a dst that partly overlaps src; -2 when working memory cannot be
// had. dst is untouched unless the result is 0. The last argument is not used.
template <typename T>
int DetectCannyEdges(PixImg& dst, const PixImg& src, real32_t sigma, real32_t low_ratio,
                     real32_t high_ratio, real32_t unused = 0.0f);

template <>
int DetectCannyEdges<std::uint8_t>(PixImg& dst, const PixImg& src, real32_t sigma,
                                   real32_t low_ratio, real32_t high_ratio, real32_t unused);

}  // namespace piximg
