#pragma once
// The smallest and the largest sample of an image.

#include "piximg/pix_img.h"

// Writes the smallest sample of img (every channel alike) to *min_value and
// the largest to *max_value, each one sample of img's type (unsigned order for
// TYP_UINT*, signed for TYP_INT*, numeric for TYP_REAL*). Real NaN samples are
// passed over; an image holding only NaNs gives NaN twice. Zeros of either
// sign count as equal, so either may be reported.
//
// Returns 0; -1 for a null image; img's negative scalar_type as it is; -3 for
// TYP_UINT1, TYP_REAL16 and unknown types; -1 for a null output pointer, a
// width, height or channel count below 1, or an image that fails the
// allocation check. The outputs are untouched unless the result is 0.
int GetImageValueBounds(void* min_value, void* max_value, const PixImg* img);
