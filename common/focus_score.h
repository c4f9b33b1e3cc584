#pragma once
// The focus score shared by the blur checks, the frame integrators and the
// image class: a quantile of the magnitudes of the horizontal and of the
// vertical central differences of the grey image, in units of full scale,
// the smaller of the two directions (an image blurred one way scores low).
//
// The scores throw std::runtime_error (guarded-call texts) on failure; the
// wrappers turn any standard exception into the plain code -4.

#include <cstdint>

#include "piximg/pix_img.h"

// quantile in [0, 1]; a quantile above every share (1 included) gives 0.
real32_t tolvex_common_EstimateFocusScore(real32_t quantile, const PixImg& image);
// As above with the differences at pixels whose 8-bit one-channel mask is 0
// counted as zero differences.
real32_t tolvex_common_EstimateFocusScore(real32_t quantile, const PixImg& image, const PixImg& mask);

// The quantile of |img| (a one-channel float image) on a 256-bin histogram of
// its values rounded and saturated to bytes, interpolated linearly inside
// the bin, divided by 255. 0 when no bin reaches the quantile.
real32_t tolvex_common_get_quantile(const PixImg& img, const real32_t& quantile);

// 0 with the score in *score, or -4 (INTERNAL_ERROR) with *score unchanged.
int EstimateFocusScoreWrapper(real32_t* score, const PixImg& image, real32_t quantile);
int EstimateFocusScoreWrapper(real32_t* score, const PixImg& image, const PixImg& mask,
                              real32_t quantile);

// Every sample of the one-channel float img whose one-channel 8-bit mask
// sample is 0 becomes 0.0. 0; the allocation check's code; -1 for other
// types, channel counts or sizes.
int fill_zero_masked(PixImg& img, const PixImg& mask);

// The three bytes that ComputeMask1Ch reads.
struct FocusOptions {
  std::uint8_t fill_value;     // the mask's value for usable pixels
  std::uint8_t mark_value;     // the value written around excluded pixels
  std::uint8_t trigger_value;  // the grey value of a warp's padding
};

// Marks the padding a warp puts around a field image: runs of trigger_value
// that reach the left or right end of a row, with a one-pixel margin, are set
// to mark_value in mask (gray's size, filled with fill_value first). The
// number of mask pixels changed to mark_value goes to *bad_count when given.
// 0; the allocation check's code; -1 for images that are not 8-bit with one
// channel, of different sizes, or a null options pointer.
int ComputeMask1Ch(PixImg& mask, const PixImg& gray, const FocusOptions* options,
                   std::int32_t* bad_count);
