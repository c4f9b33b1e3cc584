#pragma once
// Image helpers that components share, composed from the image core. Results
// are the image core's codes: 0, or negative (-1 bad arguments, -2 no memory).
// Destinations are given their format and pixels by the function.

#include "piximg/pix_img.h"

namespace qz::utils {

// dst: real32, src's size and channels. A real32 source is copied; a uint8
// one is scaled by 1/255 into [0, 1]. Other sources give -1, dst freed.
int ConvertImageToFloat(PixImg& dst, const PixImg& src);

// dst: uint8, src's size and channels. A uint8 source is copied; a real32 one
// is scaled by 255, rounded half away from zero and saturated. Other sources
// (real64 included) give -1, dst freed.
int ConvertImageToUint8(PixImg& dst, const PixImg& src);

// dst: one channel, the average of each pixel's channels. A real32 or real64
// source is first converted to uint8 as by ConvertImageToUint8. Only uint8,
// real32 and real64 sources succeed; dst is never freed here.
int ConvertImageToGrayUint8(PixImg& dst, const PixImg& src);

// A header viewing the rectangle (x, y, width, height) of image, sharing its
// pixels. Throws std::invalid_argument "Bad image region." when the region
// operation refuses it.
PixImg GetImageRegion(const PixImg& image, int x, int y, int width, int height);

}  // namespace qz::utils
