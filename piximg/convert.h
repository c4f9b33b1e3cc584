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

// ---- typed conversions -------------------------------------------------------
//
// piximg::Convert<To, From> converts every sample of src into dst of the same
// width, height and channel count: widening keeps the value; towards bytes
// 16- and 32-bit unsigned samples give min(x, 255), signed 16-bit samples are
// clamped to 0..255, and floating-point samples x give 0 for x <= 0 (and
// NaN), 255 when x + 0.5 > 255, else x + 0.5 truncated (halves up; the sum in
// the source's precision). dst may be src itself (the same first row and
// stride; src is then read from a copy).
// 0; the record check's code (dst first); -1 for other types than the
// instance's, differing sizes or channel counts, or images sharing some but
// not all bytes; -2 when the copy of an in-place call cannot be had. Empty
// images give 0. A refusal writes nothing.

namespace piximg {

template <typename TD, typename TS>
MinResult Convert(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::uint32_t, std::uint8_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::int16_t, std::uint8_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<real32_t, std::uint8_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<real64_t, std::uint8_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::uint8_t, std::uint16_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::int32_t, std::uint16_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<real32_t, std::uint16_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::uint8_t, std::int16_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::uint8_t, std::uint32_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::uint8_t, real32_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<real32_t, real32_t>(PixImg& dst, const PixImg& src);
template <>
MinResult Convert<std::uint8_t, real64_t>(PixImg& dst, const PixImg& src);

// Changes the channel count of an 8-bit image of the same width and height:
// equal counts copy, one channel to D repeats each sample D times, S channels
// to one give their mean rounded to nearest with halves up,
// (2 * sum + S) / (2 * S) (exact for any S). Any other pair of counts: -1.
// Otherwise as Convert.
template <typename TD, typename TS>
MinResult ConvertDepth(PixImg& dst, const PixImg& src);
template <>
MinResult ConvertDepth<std::uint8_t, std::uint8_t>(PixImg& dst, const PixImg& src);

}  // namespace piximg

// Row kernels of the typed conversions: for every row of dst, its width x
// channels samples from the same row of src. No checks: the caller guarantees
// the types, equal sizes and channel counts, and no shared bytes. Each
// returns 0. ConvertDepthRows8 takes differing channel counts (as
// ConvertDepth describes) and returns -1 for a pair it cannot convert.
int ConvertRowsUint8ToUint16(PixImg& dst, const PixImg& src);
int ConvertRowsUint8ToUint32(PixImg& dst, const PixImg& src);
int ConvertRowsUint8ToInt16(PixImg& dst, const PixImg& src);
int ConvertRowsUint8ToReal32(PixImg& dst, const PixImg& src);
int ConvertRowsUint8ToReal64(PixImg& dst, const PixImg& src);
int ConvertRowsUint16ToUint8(PixImg& dst, const PixImg& src);
int ConvertRowsUint16ToInt32(PixImg& dst, const PixImg& src);
int ConvertRowsUint16ToReal32(PixImg& dst, const PixImg& src);
int ConvertRowsInt16ToUint8(PixImg& dst, const PixImg& src);
int ConvertRowsUint32ToUint8(PixImg& dst, const PixImg& src);
int ConvertRowsReal32ToUint8(PixImg& dst, const PixImg& src);
int ConvertRowsReal64ToUint8(PixImg& dst, const PixImg& src);
int CopyRowsKernel32(PixImg& dst, const PixImg& src);
int ConvertDepthRows8(PixImg& dst, const PixImg& src);
