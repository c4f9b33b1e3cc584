#pragma once
// Local binarisation from the box mean and the mean absolute deviation around
// each pixel.

#include "piximg/pix_img.h"

// For the one-channel TYP_UINT8 images dst and src (dst may be src): with M
// the box mean of src over (2 wing_x + 1) x (2 wing_y + 1) pixels, S the box
// mean of |src - M| (both by AverFilterImage with the given border option) and
// the parameters as fixed-point numbers with 8 fraction bits, R = trunc(256
// ratio + 0.5) and A = trunc(256 addition + 0.5), a pixel becomes 255 when
// R S + A > 256 (M - src), else 0; invert swaps the two. So a pixel turns 0
// once it lies about ratio S + addition grey levels below its local mean.
//
// Returns 0; -1 for a missing or unallocated image, widths or heights that
// differ or are below 1, channel counts other than 1, a wing below 1,
// BO_IGNORE (the second mean is taken over a temporary image that has no
// memory around it), or images that overlap in part; -3 for a type other than TYP_UINT8; -2 when a
// temporary image cannot be had; the codes of AverFilterImage and MergeImage.
// dst is untouched unless the result is 0.
int BinarizeNiblackImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, double ratio,
                         double addition, BorderOption border, bool invert);
