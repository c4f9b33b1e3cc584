#pragma once
// Histograms of one-channel 8-bit images.

#include <cstdint>

#include "piximg/pix_img.h"

// Counts the samples of the one-channel TYP_UINT8 image src into the one-row,
// one-channel TYP_UINT32 image histogram: bin i counts the samples equal to
// bounds[0] + i, samples below bounds[0] count in bin 0 and samples above
// bounds[1] in bin bounds[1] - bounds[0]; further bins stay 0.
//
// Returns 0; -1 for a missing or unallocated histogram, a width below 1, a
// height or channel count other than 1, a missing or unallocated source or one
// with several channels, a missing bounds pointer, bounds[0] > bounds[1], fewer
// bins than the bound range holds, or a source of more than 2^32 - 1 samples
// (which a 32-bit bin could not count); -3 for a histogram that is not
// TYP_UINT32 or a source that is not TYP_UINT8. The histogram is untouched
// unless the result is 0.
int Compute1ChImageHistogram(PixImg* histogram, const std::uint8_t* bounds, const PixImg* src);

// histogram[0 .. bins) = counts of the sample values of the one-channel
// TYP_UINT8 image img. Every byte value has its entry, so bins must be at
// least 256; entries past 255 are cleared and stay 0.
//
// Returns 0; -1 for a null pointer, bins below 256, an unallocated image, one
// with several channels or of more than 2^32 - 1 samples; -3 for a type other
// than TYP_UINT8. The array is untouched unless the result is 0.
int ComputeByteHistogram(std::uint32_t* histogram, int bins, const PixImg* img);

// Kernel without checks: adds the count of every byte value among the
// width x channels samples of each row of img to counts[0 .. 256).
void AddByteCounts(std::uint32_t* counts, const PixImg& img);
