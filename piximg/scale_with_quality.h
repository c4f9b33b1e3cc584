#pragma once
// The general resampler of the image core: resizes src into dst's size for
// every sample type, with the quality chosen at run time.

#include "piximg/pix_img.h"

// dst and src: allocated images of one sample type and channel count; dst
// keeps its size. quality: QO_PIXEL (0) or QO_SUBPIXEL (1). Each axis is
// handled by itself: an axis that shrinks is averaged by area
// (DownscaleImageByArea), an axis that grows takes the nearest sample
// (QO_PIXEL) or interpolates bilinearly (QO_SUBPIXEL; see enlarge_image.h);
// when one axis grows and the other shrinks, the shrinking axis is reduced
// first into a temporary. Equal sizes copy. One-bit images are only ever
// copied (the quality is not read for them); half-precision images are
// copied and enlarged by the nearest sample only.
//
// 0; -1 for a null record, an unset type, differing types or channel counts,
// an image that fails the record check, or an empty src with a non-empty dst;
// a negative dst type is answered as it stands; -3 for a type code above 11,
// a quality other than 0 and 1, one-bit images of different sizes, any
// reduction and any bilinear enlargement of half-precision samples; -2 when
// working memory cannot be had; -4 from the nearest enlargement for a source
// row at a null address. An empty dst gives 0 and nothing is written. A
// refusal of the records writes nothing.
int ScaleImageWithQuality(PixImg* dst, const PixImg* src, int quality);
