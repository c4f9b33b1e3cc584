#pragma once
// Resampling of 8-bit images.
//
// Only the integer-factor row shrink of the 8-bit kernel exists yet: the one
// geometry that channel averaging needs. The general scaler will take over
// this name with the same contract for the geometries below.

#include "piximg/pix_img.h"

// Resamples src into dst's size. Supported so far: both images TYP_UINT8 with
// one channel, equal heights, and src width = f * dst width for a whole f from
// 2 to 257; every run of f samples of a row becomes its mean rounded to
// nearest, halves upwards: floor((sum + f / 2) / f). Any other geometry
// returns -3. -2 when scratch memory cannot be had (dst then holds nothing
// new). The caller guarantees both images allocated and sharing no byte.
int ScaleImagePixel8(PixImg& dst, const PixImg& src);
