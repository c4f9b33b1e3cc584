#pragma once
// Linear transform of sample values: dst = a * src + b, between any two of the
// ten typed sample types (uint8 ... int64, real32, real64).
//
// Arithmetic: single precision when both types are among uint8, int8,
// uint16, int16 and real32 (a and b rounded to single precision first),
// double precision otherwise; the product and the sum are rounded separately.
// Integer destinations take r = s + 0.5 (s - 0.5 for s < 0) truncated toward
// zero and saturated to the type; NaN stores 0 in unsigned types, the minimum
// in int8, int16 and int32, and the maximum in int64. Real destinations store
// s as it is (rounded to single precision for real32).
//
// uint8 to uint8 with a precision other than PC_PRECISE uses, for
// 0 <= a <= 128 and an offset within 16 bits, a 16-bit fixed-point kernel that
// floors the fractional product: its results may lie one below the exact
// ones (a = 0.5 maps 255 to 127; a = 1, b = -1 leaves samples unchanged).

#include "piximg/pix_img.h"

// dst has src's width, height and channels and may be src itself (same first
// row and stride) when its samples are no wider than src's.
//
// Returns 0 (nothing is written for an image without samples); dst's or src's
// negative type; -1 (BAD_ARGS) for a null record, an image that fails the
// allocation check, sizes or channel counts that differ, pixels that partly
// overlap, or dst as src itself with wider samples; -3 (NOT_IMPLEMENTED) for
// one-bit or half-precision samples on either side. dst is untouched unless
// the result is 0.
int LinTransformImage(PixImg* dst, const PixImg* src, double a, double b,
                      PrecisionControl precision = PC_PRECISE);

// Parts of the transform, without checks (images verified by the caller).

// The uint8 source driver: the fixed-point kernel, the transform table or
// the direct evaluation. 0, -3 for an unsupported destination type, or the
// code of the table look-up.
int LinTransformFromUint8(PixImg* dst, const PixImg* src, PrecisionControl precision, double a,
                          double b);

// uint8 to uint8: x becomes clamp(m * x + floor(t * x / 65536) + u, 0, 255),
// with 0 <= m <= 128, 0 <= t < 65536, m <= 127 when t > 0, -32768 <= u <= 32767.
int LinTransformRowsUint8Fixed(PixImg* dst, const PixImg* src, int m, int t, int u);

// Fills a 256-entry table of TD with the transform of every byte value and
// applies it to the uint8 source through ApplyLookupTable.
template <typename TD>
int LinTransformViaTable(PixImg* dst, const PixImg* src, double a, double b);
