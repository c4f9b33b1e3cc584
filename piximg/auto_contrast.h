#pragma once
// Quantile-based contrast stretch of one-channel 8-bit images.

#include <cstdint>

#include "piximg/pix_img.h"

// Stretches src into dst (both one-channel TYP_UINT8, one format; dst may be
// src) so that the darkest saturate_black and the brightest saturate_white
// fractions of the pixels saturate at 0 and 255. A sample value v stands for
// the interval [v, v + 1) with its count spread evenly over it; the positions
// L and U that cut off those fractions are mapped onto [0, 256] by
// dst = a v + b (rounded half away from zero, saturated). With
// max_amplification > 0 the gain a is at most that, and the output range left
// over is put below the stretched range in the proportion binding_point
// (0 .. 1); otherwise binding_point has no effect. When U = L (every pixel
// saturated) dst becomes two-level (0 below the cut, 255 from it on), or all 0
// when everything is saturated black.
//
// src_histogram is the 256-bin histogram of src, trusted as it is;
// dst_histogram, when not null, receives the histogram of the result (cleared
// first). precision goes to LinTransformImage.
//
// Returns 0 (and writes nothing for an image of zero width or height); -1 for
// a negative or NaN saturation, a binding_point outside [0, 1] with a gain cap,
// a null source histogram, formats that differ, no pixel counted or more than
// 2^32 - 1, or saturations that add up to more than all pixels; the allocation
// check's code for dst, then src; -3 for a type other than TYP_UINT8 or
// several channels; the codes of LinTransformImage, BinarizeSimpleImage and the
// zero fill as they come.
int AutoContrastImageEx(PixImg* dst, const PixImg* src, std::uint32_t* dst_histogram,
                        const std::uint32_t* src_histogram, double saturate_black,
                        double saturate_white, double binding_point, double max_amplification,
                        PrecisionControl precision = PC_PRECISE);

// AutoContrastImageEx over the histogram of src, computed here (no result
// histogram). The checks of AutoContrastImageEx come first, so the codes are
// the same.
int AutoContrastImage(PixImg* dst, const PixImg* src, double saturate_black, double saturate_white,
                      double binding_point = -1, double max_amplification = -1,
                      PrecisionControl precision = PC_PRECISE);
