#pragma once
// The box (mean) filter of the image core.
//
// Only the TYP_UINT8 path exists so far: every other sample type is refused
// with -3 until its running-sum kernel is added.

#include "piximg/pix_img.h"

// Every sample of dst becomes the mean of the samples of src in the
// (2 wing_x + 1) x (2 wing_y + 1) window centred on it, channel by channel.
// The filter is separable: a vertical pass with wing_y, then a horizontal pass
// with wing_x over the vertical results; each pass rounds its window sum s to
// (s + wing) / (2 wing + 1), so the result is the rounded horizontal mean of
// rounded vertical means. The divisor never shrinks at the borders: samples
// outside the image come from the border option (BO_REPEAT the edge, BO_CYCLIC
// the opposite side, BO_SYMMETRIC the mirror with the edge repeated,
// BO_CONSTANT the pixel border_value points to, BO_IGNORE the memory around
// src, which the caller guarantees to hold wing_x pixels left and right and
// wing_y rows above and below). dst may be src, or overlap it in any way.
//
// Returns 0; the allocation check's code for dst, then src; -1 for a null
// record, a negative wing or one above 8405023 (where a 32-bit window sum of
// bytes stops being exact), sizes or channel counts that differ, a border
// option outside BorderOption, or BO_CONSTANT without a border value; -3 for
// differing sample types, a type other than TYP_UINT8, or BO_VOID with a
// positive wing; -2 when working memory cannot be had. dst is untouched
// unless the result is 0.
int AverFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                    const void* border_value = nullptr);
