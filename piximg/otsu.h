#pragma once
// Otsu's global threshold: the split of a histogram into two classes with the
// largest between-class variance, and the binarisation at that split.

#include <cstdint>

#include "piximg/pix_img.h"

// Result of ComputeOtsuLevel. A split index i puts bins 0 .. i-1 in the lower
// class and bins i .. width-1 in the upper one.
struct OtsuLevel {
  double between_variance;  // of the chosen split, in squared bin units
  double within_variance;  // total variance minus between_variance
  std::int32_t level;  // the threshold: samples below it form the lower class
  std::int32_t level_left;  // first split reaching the maximum of the criterion
  std::int32_t level_right;  // last split equal to that maximum
};

// Chooses the split over the bins first_bin .. last_bin of a one-row,
// one-channel TYP_UINT32 histogram. The plain criterion is the between-class
// variance; with unbalanced_classes it is p0 ln p0 + p1 ln p1 - ln(within-class
// variance), which favours a small class. level is the histogram's rounded
// mean moved into [level_left, level_right]. Fewer than two non-empty bins
// give level = level_left = first_bin, level_right = last_bin and zero
// variances; no usable split gives level 0.
//
// Returns 0; -1 for a null pointer, an unallocated histogram, a width below 1,
// a height or channel count other than 1, last_bin <= first_bin, last_bin not
// below the width or a negative first_bin; -3 for a histogram that is not
// TYP_UINT32; -2 when the working arrays cannot be had. *result is untouched
// unless the result is 0.
int ComputeOtsuLevel(OtsuLevel* result, const PixImg* histogram, int first_bin, int last_bin,
                     bool unbalanced_classes = false);

// Binarises the one-channel TYP_UINT8 image src into dst (one-channel
// TYP_UINT8; may be src) at the Otsu level of its 256-bin histogram: samples
// below the level give 0, the others 255, swapped by invert. A constant image
// has level 0 and becomes all 255.
//
// Returns 0; the codes of BinarizeByteImage's checks (-3 also for a source
// that is not TYP_UINT8); -4 when the histogram or the level cannot be had.
int BinarizeOtsuImage(PixImg* dst, const PixImg* src, bool invert,
                      bool unbalanced_classes = false);
