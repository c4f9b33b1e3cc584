#pragma once
// The general resampler of the image core: resizes src into dst's size for
// every sample type, with the quality chosen at run time.

#include "piximg/pix_img.h"

// dst and src: allocated images of one sample type and channel count; dst
// keeps its size. quality: QO_PIXEL (0) or QO_SUBPIXEL (1). Equal sizes copy
// (one-bit images are only ever copied, and the quality is not read for
// them); a destination no larger than the source in either axis is shrunk by
// area averaging (DownscaleImageByArea); half-precision images are only
// copied.
//
// Enlarging an axis is not provided yet: it answers -3 (NOT_IMPLEMENTED).
//
// 0; -1 for a null record, an unset type, differing types or channel counts,
// an image that fails the record check, or an empty src with a non-empty
// dst; a negative dst type is answered as it stands; -3 for a type code above
// 11, a quality other than 0 and 1, one-bit images of different sizes and any
// resize of half-precision samples; -2 when working memory cannot be had. An
// empty dst gives 0 and nothing is written. A refusal writes nothing.
int ScaleImageWithQuality(PixImg* dst, const PixImg* src, int quality);
