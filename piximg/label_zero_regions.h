#pragma once
// Labelling of the 4-connected regions of zero pixels of a mask.

#include <cstdint>

#include "piximg/pix_img.h"

// labels (one-channel TYP_UINT32, the mask's width and height) receives for
// every zero pixel of mask (one-channel TYP_UINT8) the number of its
// 4-connected region of zeros, 1, 2, ... in the raster order of the regions'
// first pixels, and 0 for every other pixel; *count receives the number of
// regions.
//
// Returns 0; -1 for a null pointer, a mask that is not a one-channel TYP_UINT8
// image, a label image that is not a one-channel TYP_UINT32 image, an image
// that fails the allocation check, sizes that differ (a label image of another
// size is never written) or images that share memory; -2 when working memory
// cannot be had; -4 when the regions outnumber the labels (2^32 - 2). labels
// is untouched when the result is -1.
int LabelZeroRegions(PixImg* labels, const PixImg* mask, std::uint32_t* count);
