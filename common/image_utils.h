#pragma once
// Image helpers that components share, composed from the image core. Results
// are the image core's codes: 0, or negative (-1 bad arguments, -2 no memory).
// Destinations are given their format and pixels by the function.

#include <cstdint>

#include "piximg/pix_img.h"

namespace qz::utils {

// Loads page 0 of the image file at path (anything the image-file layer
// opens, memory and device addresses included) into img, which must hold no
// pixels: header, allocation with 16-byte aligned rows, decoding. 0; -1 for a
// null path or a picture larger than 25000 x 25000 pixels (img then keeps its
// former header); otherwise the first negative code of the file layer or the
// allocation. After a failed decoding img is freed.
int LoadImage(PixImg& img, const char* path);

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

// dst: src's type and channels at size[0] x size[1] (width, height), filled
// by nearest-pixel scaling. -1, touching nothing, for a null size, a width or
// height below 1 or a source that is not uint8; when scaling fails dst is
// freed and the code returned.
int ResizeImage(PixImg& dst, const PixImg& src, const std::int32_t* size);

// A header viewing the rectangle (x, y, width, height) of image, sharing its
// pixels. Throws std::invalid_argument "Bad image region." when the region
// operation refuses it.
PixImg GetImageRegion(const PixImg& image, int x, int y, int width, int height);

}  // namespace qz::utils
