#pragma once
// The one implementation behind both morphology families: the passes over
// one-channel views for any of the ten sample types, with the operation and
// the border option as values. The spec-named entries of morph_kernels.h and
// the checked entries of morphology.h are thin layers over these.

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

// The vertical pass over one-channel views (wing >= 1, both images with rows
// and columns): the running window from wing 13 on, else the direct window
// from src, or from a private copy when dst is src (-1 for a partial
// overlap). Outside rows under BO_CONSTANT: sample i is pattern[i mod n].
// Wings beyond the image are clamped to its height, which changes no result
// (not under BO_IGNORE, which reads the memory there).
template <typename T>
int ColumnPass(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
               const T* pattern, int n);

// The direct vertical window (1 <= wing); src shares no memory with dst.
template <typename T>
int ColumnPassDirect(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
                     const T* pattern, int n);

// The direct horizontal window over pixels of `channels` samples (wing >= 0,
// not BO_IGNORE); dst may be src.
template <typename T>
int RowPassDirect(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
                  const T* border, int channels);

// The rectangle of one erosion or dilation of a checked call whose wings are
// not both 0 and whose images have rows and columns; dst may be src.
template <typename T>
int RectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
             BorderOption bo, const T* border);

}  // namespace piximg_morph
