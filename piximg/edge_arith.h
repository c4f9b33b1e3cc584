#pragma once
// The whole-image arithmetic the edge detector is built from, as thin named
// entries of MergeImage and GetImageValueBounds: each operand may be a full
// image, one row (reused for every row of dst), one pixel of dst's channel
// count (one value per channel) or one one-channel sample (a constant for
// every sample), in its own operand position. dst may be either operand
// itself; other overlaps are refused.

#include "piximg/pix_img.h"

// dst = min(a, b) on uint8 samples.
int MergeImageMinUint8(PixImg* dst, const PixImg* a, const PixImg* b);
// dst = a - b on uint8 samples, 0 where b > a.
int MergeImageDifUint8(PixImg* dst, const PixImg* a, const PixImg* b);
// dst = a - b, dst = a b and dst = sqrt(a a + b b) on real32 samples, each a
// correctly rounded single-precision operation (no fused multiply-add).
int MergeImageDifReal32(PixImg* dst, const PixImg* a, const PixImg* b);
int MergeImageMulReal32(PixImg* dst, const PixImg* a, const PixImg* b);
int MergeImageEucReal32(PixImg* dst, const PixImg* a, const PixImg* b);
// Each returns 0; -2 when a pixel operand cannot be widened into a row;
// MergeImage's -1 for operands of another type or a shape that does not fit
// dst (dst is then untouched).

// The smallest and largest sample of a real32 image. A NaN never replaces a
// bound and never becomes one unless every sample is NaN. 0; -1 for a null
// pointer or an image without samples.
int GetImageValueBoundsReal32(real32_t* min_value, real32_t* max_value, const PixImg* image);
