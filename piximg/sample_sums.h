#pragma once
// Whole-image totals in 64 bits: the sum of every sample of an image, the
// count behind a mask's share of an area. A 0/255 mask of any size (a band
// of 5000 x 4000 is 5.1e9) is summed exactly, where a 32-bit integral image
// would wrap.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// total = the sum of all samples of src, every channel. T = std::uint8_t.
// Returns 0; -1 (CONTRACT_VIOLATION) for an unallocated or inconsistent
// image or another sample type, with total unchanged. An image without
// samples sums to 0.
template <typename T>
int SumSamples(const PixImg& src, std::uint64_t& total);

}  // namespace piximg
