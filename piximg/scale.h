#pragma once
// Resampling of 8-bit and single-precision images into a destination that
// the caller prepared at the wanted size.
//
// Both qualities shrink alike: every source row (column) belongs to the
// destination row (column) that holds its centre, source line i of S going
// to destination line floor((2i + 1) * D / (2S)), and a destination sample is
// the mean of its source samples; rows are reduced before columns, 8-bit
// means are rounded to nearest with halves upwards after each axis, so a
// two-axis shrink rounds twice. Single-precision sums run in line order and
// are divided by the count. They differ in enlarging: QO_PIXEL takes the
// nearest source sample (column trunc((i + 0.5) * Ws / Wd), ratios in single
// precision), QO_SUBPIXEL interpolates bilinearly between the four source
// samples around the point ((i + 0.5) * Ws / Wd - 0.5, ...), the 8-bit
// result rounded half up and capped at 255. An axis that shrinks while the
// other grows is shrunk first, into a temporary.
//
// Exact for every ratio: 8-bit sums of more than 256 lines per destination
// line are kept in 32 bits.

#include <cstdint>

#include "piximg/pix_img.h"

struct ScalePyramid;

namespace piximg {

// Instances: <uint8_t, QO_PIXEL>, <uint8_t, QO_SUBPIXEL>, <real32_t, QO_PIXEL>,
// <real32_t, QO_SUBPIXEL>. dst keeps its size; it may be src itself (same first
// row and stride; src is then read from a copy).
// 0; the code of a failed record check (dst checked first); -1 for differing
// channel counts, a type other than the instance's, a non-empty dst with an
// empty src, or images that share some but not all of their bytes; -2 when
// working memory cannot be had. An empty dst gives 0 and nothing is written.
// A refusal before any pass writes nothing.
template <typename T, QualityOption Q>
MinResult Scale(PixImg& dst, const PixImg& src);
template <>
MinResult Scale<std::uint8_t, QO_PIXEL>(PixImg& dst, const PixImg& src);
template <>
MinResult Scale<std::uint8_t, QO_SUBPIXEL>(PixImg& dst, const PixImg& src);
template <>
MinResult Scale<real32_t, QO_PIXEL>(PixImg& dst, const PixImg& src);
template <>
MinResult Scale<real32_t, QO_SUBPIXEL>(PixImg& dst, const PixImg& src);

}  // namespace piximg

// Drivers and passes. They check only what keeps them from misbehaving (an
// empty dst gives 0, an empty src with a non-empty dst -1); the caller
// guarantees allocated images of the pass's sample type with equal channel
// counts and no shared bytes. Each returns 0 or -2 (working memory).

// The path choice of each quality: shrink, enlarge, or shrink into a
// temporary and enlarge from it.
int ScaleImagePixel8(PixImg& dst, const PixImg& src);
int ScaleImageSubpixel8(PixImg& dst, const PixImg& src);
int ScaleImagePixelReal32(PixImg& dst, const PixImg& src);
int ScaleImageSubpixelReal32(PixImg& dst, const PixImg& src);

// Area shrink of both axes (dst no larger than src in either), of the rows
// only (equal widths) and of the columns only (equal heights). Equal sizes copy.
int ShrinkImageArea8(PixImg& dst, const PixImg& src);
int ShrinkRowsArea8(PixImg& dst, const PixImg& src);
int ShrinkColumnsArea8(PixImg& dst, const PixImg& src);
int ShrinkImageAreaReal32(PixImg& dst, const PixImg& src);
int ShrinkRowsAreaReal32(PixImg& dst, const PixImg& src);
int ShrinkColumnsAreaReal32(PixImg& dst, const PixImg& src);

// Enlarging passes (dst no smaller than src in either axis); an axis of equal
// size is reproduced exactly.
int ResampleNearest8(PixImg& dst, const PixImg& src);
int ResampleBilinear8(PixImg& dst, const PixImg& src);
int ResampleNearestReal32(PixImg& dst, const PixImg& src);
int ResampleBilinearReal32(PixImg& dst, const PixImg& src);

// Fills every level of a prepared pyramid from image through
// ScaleImageWithQuality, each level straight from image. 0; -1 for a null
// argument, an inconsistent pyramid or an image without pixels; otherwise the
// first failing level's code, the levels before it keeping their new pixels.
// A pyramid without levels gives 0.
MinResult ConstructScalePyramid(ScalePyramid* pyramid, const PixImg* image, QualityOption quality);
