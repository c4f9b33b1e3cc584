#pragma once
// A stack of progressively smaller versions of one image in two memory
// blocks: one for the bookkeeping (scale arrays, level records and their block
// headers) and one for the pixels of every level, laid out level after level.
// The pyramid builder of the scaler fills the levels and relies on exactly
// this layout, so the readers below validate it before trusting a record.

#include <cstdint>

#include "piximg/pix_img.h"

// Bookkeeping block of a pyramid of depth n: p_scale_x[n], p_scale_y[n],
// p_layers[n], then n AllocationBlock headers, level k's allocation pointing at
// header k. An empty record is all zeros.
struct ScalePyramid {
  std::int32_t depth;
  float* p_scale_x;  // horizontal scale of each level relative to level 0
  float* p_scale_y;  // vertical scale of each level relative to level 0
  PixImg* p_layers;  // level views (is_owner 0); level 0 has the prototype's size
};

namespace piximg {

// Creates a pyramid shaped after the prototype's format (its pixels are not
// read). Level k >= 1 scales the previous one by factors[(k - 1) % period];
// every level after the first must shrink in at least one direction and keep
// both scales in (0, 1]. Level rows are padded to the alignment (a power of
// two). Pixels are left uninitialised. 0; -1 bad arguments or a factor list
// that does not shrink; -2 no memory; -6 a row size beyond 32-bit arithmetic.
// On failure the record holds no memory.
int NewScalePyramid(ScalePyramid& pyramid, const float* factors_x, const float* factors_y,
                    const PixImg& prototype, int depth, int period, int alignment = 16);

// A pyramid of src's shape and scales with rows aligned to 16 bytes; dst is
// overwritten without being freed, so it must be empty. 0; -1 for an invalid or
// empty src; -2 no memory; -6 a row size beyond 32-bit arithmetic.
int CloneScalePyramidPrototype(ScalePyramid& dst, const ScalePyramid& src);

// 0 for an empty record or a consistent pyramid, else -1.
int ValidateScalePyramid(const ScalePyramid& pyramid);

// Releases both blocks and clears the record. -1 (nothing freed) for an
// invalid record.
int FreeScalePyramid(ScalePyramid& pyramid);

// Scale of a level relative to level 0: the stored factors (PSC_NOMINAL) or
// the ratio of the integer sizes (PSC_ACTUAL).
int GetScale(float* scale_x, float* scale_y, const ScalePyramid& pyramid, int level,
             PyramidScaleCategory category);

// Maps a point of src_level onto dst_level.
int ConvertScalePyramidCoordinates(const ScalePyramid& pyramid, MinPoint2f& dst_point,
                                   const MinPoint2f& src_point, int dst_level, int src_level,
                                   PyramidScaleCategory category);

}  // namespace piximg
