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

// The Fast Hough Transform of one quadrant for every sample type from 8 bits
// up, with the merge op chosen at run time: COOP_MIN, COOP_MAX, COOP_ADD (uint8,
// uint16, int8 and int16 saturate, 32- and 64-bit integers wrap) or COOP_AVE
// (the two halves averaged at every merge; integers floor((a + b + 1) / 2)).
// dst is n rows (drifts) by w positions; src has dst's shape and sample type
// (areLinesVertical: its rows are the lines) or the transposed shape (its
// columns are the lines). clockwise and the line pattern are FHT2's; shear
// rotates source line y by trunc(shear * y) positions first (in double).
// 0; -1 for a missing image or buffer, dst without rows or columns, shapes,
// channels or sample types that do not match, a negative, infinite or NaN
// shear or one with shear * (n - 1) >= 2^31, or a src that partially overlaps
// dst; -3 for a one-bit or half-precision dst or another op; -2 when the
// working image cannot be had. A src that is dst itself is transformed in
// place (through a private copy when the lines are horizontal).
int RecursiveFastHoughTransform(PixImg* dst, const PixImg* src, int op, bool areLinesVertical, bool clockwise,
                                float shear);

// The Hough maps of the network layer. An input map of W columns and H rows
// is cut into horizontal strips, each after the first beginning on the
// previous strip's last row (which counts once); every strip is transformed
// over one single quadrant and the kept rectangles are summed. Output shape:
//   ARO_0_45, ARO_315_0: (W - H) x H        ARO_45_90, ARO_90_135: H x (W - H)
//   ARO_315_45: (W - (H + 1) / 2) x ((H + 1) / 2)
//   ARO_45_135: ((H + 1) / 2) x (W - (H + 1) / 2)
//   ARO_315_135: (W - P) x P, with 1 <= P < W and at least 2W - 3 input rows
// (width x height). 0; -1 for another range, a P outside its bounds, a shape
// without width or height, a dst that is not an empty header or a proto
// without type or channels; -2.
int CloneTransposedFHTPrototype(PixImg* dst, const PixImg* proto, AngleRangeOption aro, int p);

// Fills the real32 output map dst (shaped as above) from the real32 input map
// src with sums only. dst is zero-filled first; then -3 for the centred
// ranges, -4 for an unknown range, -1 for an input without width or height, a
// P outside 1 <= P < W or fewer than 2W - 3 input rows (ARO_315_135), a dst of
// another shape or one sharing pixels with src; -2. For the combined ranges
// a failure leaves dst all zero.
int TransposedFastHoughTransform(PixImg* dst, const PixImg* src, AngleRangeOption aro, HoughDirectionOption hdo,
                                 int p);

