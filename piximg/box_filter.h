#pragma once
// The box (mean) filter of the image core.

#include "piximg/pix_img.h"

// Every sample of dst becomes the mean of the samples of src in the
// (2 wing_x + 1) x (2 wing_y + 1) window centred on it, channel by channel,
// for the ten typed sample types (the eight integer types, real32 and
// real64). The filter is separable: a vertical pass with wing_y, then a
// horizontal pass with wing_x over the vertical results, each dividing its
// window sum s by the full window length r = 2 wing + 1 whatever the border:
//  - integer samples: the mean rounded to nearest, (s + wing) / r for s >= 0
//    and (s - wing) / r below (r is odd: no ties), so the result is the
//    rounded horizontal mean of rounded vertical means;
//  - real samples: s / r in the sample's precision, where each window sum
//    starts from 0 with the window's samples in order and then slides, every
//    step adding the incoming sample before subtracting the outgoing one (a
//    sum carries its rounding along; it is not recomputed).
// Samples outside the image come from the border option: BO_REPEAT the edge,
// BO_CYCLIC the opposite side, BO_SYMMETRIC the mirror with the edge repeated
// (windows longer than the image wrap or mirror as often as needed),
// BO_CONSTANT the pixel border_value points to (one sample of the image's type
// per channel), BO_IGNORE the memory around src, which must hold wing_x pixels
// left and right and wing_y rows above and below (when src carries its
// allocation block, the margin is checked against it). BO_VOID is accepted only
// with both wings 0 (or an empty image, which is never written). dst may be src, or overlap it in any way: such a source
// is read from a copy.
//
// Returns 0; the allocation check's code for dst, then src; -1 for a null
// record, a negative wing or one of 2^30 or more; -3 for differing sample
// types, the one-bit or half-precision type, or a border option outside
// BorderOption; -1 for sizes or channel counts that differ, a wing beyond
// the range where the sums of the sample type stay exact (8405023 for uint8,
// 8355967 for int8, 32767 for 16-bit samples; 64-bit integer sums are exact
// while the true window sums fit 64 bits), a size plus twice its wing beyond
// 32 bits, BO_CONSTANT without a border value (also with both wings 0), or a
// BO_IGNORE margin that leaves src's allocation block; -3 for BO_VOID with a
// positive wing; -2 when working memory cannot be had. dst is untouched
// unless the result is 0.
int AverFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                    const void* border_value = nullptr);
