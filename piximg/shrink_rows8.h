#pragma once
// Row kernel of the 8-bit shrink by three, the grey conversion of colour
// images: dst[i] = (src[3i] + src[3i + 1] + src[3i + 2] + 1) / 3, i < n.
// The global form runs 256-bit AVX2 code and may only be called after
// piximg::CpuHasAvx2() returned true; the piximg_sse twin runs on every
// supported processor. Both give the same bytes. dst and src must not overlap.

#include <cstdint>

void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);

namespace piximg_sse {
void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
}  // namespace piximg_sse
