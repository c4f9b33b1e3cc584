#pragma once
// Mirrors of an image top to bottom, left to right or both (a half turn), for
// every sample type. DirectionOption bit 16 asks for the left-right mirror; bit
// 1 adds the top-bottom mirror when bit 16 is set; without bit 16 the flip is
// top to bottom whatever the other bits are.

#include "piximg/pix_img.h"

namespace piximg {

// dst = src mirrored; dst may be src itself (same first row and stride).
template <typename T>
int Flip(PixImg& dst, const PixImg& src, DirectionOption dir);

}  // namespace piximg

// Out-of-place kernels: the caller guarantees both images allocated, of one
// format, sharing no byte. Always 0.
int FlipImage1(PixImg& dst, const PixImg& src, DirectionOption dir);
int FlipImage8(PixImg& dst, const PixImg& src, DirectionOption dir);
int FlipImage16(PixImg& dst, const PixImg& src, DirectionOption dir);
int FlipImage32(PixImg& dst, const PixImg& src, DirectionOption dir);
int FlipImage64(PixImg& dst, const PixImg& src, DirectionOption dir);

// In-place kernels: 0, -2 (no memory for the pixel temporary) or -8 (a one-bit
// image whose pixels are not whole bytes mirrored left to right); img is
// unchanged after a negative result.
int FlipImageInPlace1(PixImg& img, DirectionOption dir);
int FlipImageInPlace8(PixImg& img, DirectionOption dir);
int FlipImageInPlace16(PixImg& img, DirectionOption dir);
int FlipImageInPlace32(PixImg& img, DirectionOption dir);
int FlipImageInPlace64(PixImg& img, DirectionOption dir);
