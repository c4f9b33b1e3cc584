#pragma once
// Tile reduction: the source is cut into dst.height row bands times dst.width
// column bands and every tile becomes one destination sample, channel by
// channel. A one-pixel destination gives a whole-image statistic per
// channel, a one-row destination one value per column.
//
// Tiles follow the centre rule on each axis: source row r of S belongs to
// destination row floor((2r + 1) * D / (2S)) (columns likewise), so every
// source pixel lies in exactly one tile and the tiles of an axis hold
// floor(S / D) or floor(S / D) + 1 lines; any extent is grouped exactly.
//
// Arithmetic stays in the sample type (convert to a wider type first for
// wide sums):
//   COOP_MIN, COOP_MAX  the tile's smallest / largest sample
//   COOP_ADD            its sum: uint8 and uint16 saturate, uint32 and uint64
//                       wrap, real sums run down each column of the tile in
//                       row order, then over those column sums left to right
//   COOP_ADF            COOP_MAX minus COOP_MIN
//   COOP_MUL            its product, in the order of COOP_ADD: uint8 and
//                       uint16 the exact product saturated, uint32 and uint64
//                       wrapping, reals rounded per product
//   COOP_SSQ            the sum (as COOP_ADD) of the squares as MergeImage's
//                       BIOP_MUL forms them (saturated, wrapped or rounded)
//   COOP_AVE            ScaleImageWithQuality(dst, src, QO_PIXEL), before any
//                       check of its own (a larger dst is thus enlarged)

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

// dst: allocated with its final format; only its pixel rows are written. For
// every code but COOP_AVE: dst and src of one sample type (uint8, uint16,
// uint32, uint64, real32 or real64) and channel count, dst no wider and no
// taller than src.
//
// 0 (also for an empty dst); -1 for a null record, a dst larger than src,
// types or channel counts that differ, an image without a consistent pixel
// buffer, or a dst that shares some but not all of src's bytes (the very
// same view is served); a negative dst type is answered as it stands; -3
// for another dst type and for a code other than 1, 2, 3, 5, 6, 7, 10; -2
// when a temporary cannot be had (none is left behind). A refused call
// writes nothing.
int ReduceImageTiles(PixImg* dst, const PixImg* src, CoOp op);
