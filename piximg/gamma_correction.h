#pragma once
// Power-law tone curve: every sample u becomes m * (u / m)^gamma for the
// maximum value m of the sample range.

#include "piximg/pix_img.h"

// dst and src have one format (dst may be src). max_value points to one
// sample of the image type, or is null for the default maximum: 256 (not 255)
// for TYP_UINT8, so that 255 maps to 254 at gamma 2; 65535 for TYP_UINT16; for
// TYP_REAL32 and TYP_REAL64 no maximum, dst = src^gamma. Integer results are
// rounded half up and limited to the type's largest value; a result that is
// not a number (a maximum of 0) stores 0. gamma 1 copies.
//
// Returns 0; the allocation check's code for dst, then src; -1 for formats
// that differ, gamma not above 0, or images that partly overlap; -2 when the
// 16-bit table cannot be had; -3 for other sample types; the codes of
// ApplyLookupTable and MergeImage as they come.
int GammaCorrectionImage(PixImg* dst, const PixImg* src, float gamma,
                         const void* max_value = nullptr);
