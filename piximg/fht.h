#pragma once
// The Fast Hough Transform of the image core: accumulators whose every sample
// sums (or averages) the source samples along one discrete straight line.
//
// An accumulator for a source of width w and height h is w + h wide, has the
// source's channels, and as many rows as its angle range has drifts (shape it
// with piximg::CloneFHTPrototype, piximg/record.h):
//   ARO_0_45, ARO_315_0, ARO_CTR_VER: h        ARO_45_90, ARO_90_135, ARO_CTR_HOR: w
//   ARO_315_45: 2h - 1    ARO_45_135: 2w - 1    ARO_315_135: 2h + 2w - 3
// Column X of a row is the line's position (its column at row 0 for the
// near-vertical family, its row at column 0 for the near-horizontal one),
// cyclic modulo w + h over a zero extension of the source; with HDO_DESKEW
// every row is rotated towards higher columns so that lines through one point
// of the source's middle gather in one column. Integer sums wrap modulo the
// accumulator's width; COOP_AVE averages the two halves at every merge.

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

namespace piximg {

// Fills the allocated accumulator dst with the transform of src over one
// angle range. 0; -1 for an image without pixels, a sample type other than
// TDst / TSrc, a size or channel count other than the range's accumulator, or
// a src that partially overlaps dst (src being dst itself is processed
// through a private copy); -2 when memory is refused. A refused call writes
// nothing. Instances: uint8<-uint8 COOP_AVE (ARO_CTR_HOR, ARO_CTR_VER,
// deskewed); uint16<-uint8 COOP_ADD (ARO_315_45, ARO_45_135, ARO_CTR_HOR,
// ARO_CTR_VER, deskewed); real32<-uint8 COOP_ADD (ARO_0_45 raw, ARO_315_45 and
// ARO_45_135 both layouts, ARO_315_135 deskewed); uint32<-uint32 and
// real32<-real32 COOP_ADD for every range and layout; real32<-real32 COOP_AVE
// ARO_315_135 deskewed.
template <typename TDst, typename TSrc, AngleRangeOption ARO, CoOp COOP, HoughDirectionOption HDO>
int FastHoughTransform(PixImg& dst, const PixImg& src);

// One quadrant of the transform, level by level, for the machine-readable
// zone's line search: p_dst[k] receives level level_from + k of the dyadic
// transform of n = p_dst[0]->height lines (level L = ceil(log2 n) is the
// complete transform; a lower level holds every band of 2^level lines
// transformed on its own). With areLinesVertical the lines are src's rows and
// src has p_dst[0]'s shape, else they are src's columns and src has the
// transposed shape. clockwise picks the drift direction; shear > 0 rotates
// source line y by trunc(y * shear) positions first (NaN acts as 0).
// 0; -1 unless 0 <= level_from <= level_to <= L, every destination used is an
// allocated uint16 image of p_dst[0]'s shape and channels sharing no byte with
// src, src is uint8 of the matching shape and channels, and the shear is not
// negative, is finite and shear * (n - 1) < 2^31; -2 when memory is refused.
// Only <uint16_t, uint8_t, COOP_ADD> exists.
template <typename TDst, typename TSrc, CoOp COOP>
int FHT2(PixImg* const* p_dst, const PixImg& src, int level_from, int level_to, bool areLinesVertical,
         bool clockwise, float shear = 0.0f);
template <>
int FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(PixImg* const* p_dst, const PixImg& src, int level_from,
                                                int level_to, bool areLinesVertical, bool clockwise,
                                                float shear);

}  // namespace piximg
