#pragma once
// The one implementation behind both morphology families: the rectangle
// over one-channel views for any of the ten sample types, with the
// operation and the border option as values. The spec-named entries of
// morph_kernels.h and the checked entries of morphology.h are thin layers
// over it.

#include "piximg/pix_img.h"

namespace piximg_morph {

// The checks every morphology entry makes before it writes anything: both
// images hold pixels consistently, have one sample type, width, height and
// channel count, wings are not negative, dst is src or shares no byte with
// it, BO_CONSTANT has a value when a wing is not 0, and under BO_IGNORE the
// source widened by the wings has sizes that fit 32 bits, lies inside its
// pixel block (when it has one) and shares no byte with dst unless dst is
// src. 0 or -1.
int CheckMorphImages(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption bo,
                     const void* border_value);

// dst = src sample for sample (nothing happens when dst is src).
template <typename T>
int CopySamples(const PixImg& dst, const PixImg& src);

// How the vertical window is evaluated: kAny chooses by the wing (direct up
// to 12, running from 13 on), kDirect always evaluates it directly.
enum class Vertical { kAny, kDirect };

// One erosion (max false) or dilation (max true) of the one-channel views
// src into dst over (2 wing_x + 1) pixels of `channels` samples by
// (2 wing_y + 1) rows. Outside the image, by bo: a vertical window sees rows
// whose sample i is pattern[i mod n] under BO_CONSTANT, a horizontal one
// pixels equal to border (channels samples); BO_VOID leaves the outside out;
// BO_IGNORE reads the memory around src. dst may be src; a partial overlap
// is refused (-1) when the vertical window is direct and read from a
// private copy otherwise. Wings beyond the image are clamped to it, which
// changes no result (not under BO_IGNORE). Images without rows or columns
// give 0 with nothing written. 0; -1; -2 when working memory cannot be had.
template <typename T>
int MorphRectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
                  BorderOption bo, const T* pattern, int n, const T* border, int channels,
                  Vertical vertical = Vertical::kAny);

// The rectangle of a checked image pair (not unfolded): MorphRectPass over
// its unfolded views, the border value serving both axes.
template <typename T>
int RectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
             BorderOption bo, const T* border);

}  // namespace piximg_morph
