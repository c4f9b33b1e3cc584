#pragma once
// Direct per-pixel reduction of the channels of 8-bit unsigned pixels, the
// fast form of the minimum, maximum and spread of a colour image: for
// `pixels` pixels of `channels` samples (2, 3 or 4), dst[i] = the smallest
// (op 1), the largest (op 2) or largest minus smallest (op 5) sample of pixel
// i. 128-bit code, on every supported processor. dst must not overlap src.

#include <cstdint>

namespace piximg_sse {
void ReducePixelsUint8(std::uint8_t* dst, const std::uint8_t* src, int pixels, int channels,
                       int op);
}  // namespace piximg_sse
