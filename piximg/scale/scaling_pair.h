#pragma once
// The checks that open every member of the general resampler, and the
// half-precision shrink, which only ever copies.

#include "piximg/pix_img.h"

// What a member accepts of the two sizes.
enum class ScalingRelation {
  kEnlarge,  // dst no narrower and no lower than src
  kShrink,  // dst no wider and no taller than src
  kRows,  // equal widths, dst no taller
  kColumns,  // equal heights, dst no wider
};

// In this order: null records -1; the record check of dst, then of src (its
// code); channel counts or types that differ, or a type other than
// `type` (when type >= 0), -1; an empty dst 0, nothing written; an empty src
// -1; a relation that fails -1; equal sizes: the row copy of the sample size
// and its result. True when none of these applies and the caller goes on;
// otherwise false with the call's result in `result`.
bool CheckScalingPair(PixImg* dst, const PixImg* src, ScalingRelation relation, int type,
                      int& result);

// Half-precision shrinks: rows before columns through an intermediate, as the
// averaging shrinks do, but a pass that would reduce anything answers -3
// after its pair check. Equal sizes copy.
int ShrinkImageReal16(PixImg* dst, const PixImg* src);
int ShrinkRowsReal16(PixImg* dst, const PixImg* src);
int ShrinkColumnsReal16(PixImg* dst, const PixImg* src);
