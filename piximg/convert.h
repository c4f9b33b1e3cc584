#pragma once
// Scaled conversions between 8-bit and floating-point samples: y = x * scale +
// offset, the product rounded before the sum (never fused). Towards bytes the
// result is rounded half away from zero and saturated to 0..255; NaN gives 0.
// Source and destination have the same width, height and channels; the
// destination may be the source itself (the same first row and stride), read
// then through a temporary copy.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// Instances: <real32_t, uint8_t>, <uint8_t, real32_t>, <uint8_t, real64_t>.
// 0, -1 (contract: types, sizes, partial overlap), -2 (no memory for the
// temporary copy of an in-place call), or the code of a failed record check.
template <typename TD, typename TS>
int ConvertWithScale(PixImg& dst, const PixImg& src, float scale, float offset);
template <>
int ConvertWithScale<real32_t, std::uint8_t>(PixImg& dst, const PixImg& src, float scale,
                                             float offset);
template <>
int ConvertWithScale<std::uint8_t, real32_t>(PixImg& dst, const PixImg& src, float scale,
                                             float offset);
template <>
int ConvertWithScale<std::uint8_t, real64_t>(PixImg& dst, const PixImg& src, float scale,
                                             float offset);

}  // namespace piximg

// Kernels: no checks, the caller guarantees allocated images of the right
// types and equal sizes. Each returns 0.

// Bytes to real32. ConvertScaledU8ToR32 computes every sample with vector
// multiply-adds; ConvertScaledU8ToR32ByTable builds the 256 possible results
// with the same arithmetic and looks them up. Both give the same floats.
int ConvertScaledU8ToR32(PixImg& dst, const PixImg& src, float scale, float offset);
int ConvertScaledU8ToR32ByTable(PixImg& dst, const PixImg& src, float scale, float offset);
// dst (32-bit samples) = table[src] per sample; table is a one-channel 1 x 256
// image of 32-bit values.
int ApplyLookupTableU8To32(PixImg& dst, const PixImg& src, const PixImg& table);
// real32 / real64 to bytes; real64 samples are computed in double precision
// with scale and offset widened first.
int ConvertScaledR32ToU8(PixImg& dst, const PixImg& src, float scale, float offset);
int ConvertScaledR64ToU8(PixImg& dst, const PixImg& src, float scale, float offset);
