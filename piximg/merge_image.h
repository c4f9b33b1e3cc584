#pragma once
// The two-operand pixel operation: every sample of dst becomes
// op(sample of src1, sample of src2).
//
// Arithmetic per sample type: 8- and 16-bit integers saturate, 32- and 64-bit
// integers wrap; BIOP_AVE rounds halves upward; BIOP_DIV rounds to the
// nearest, halves away from zero; BIOP_EUC takes the root in single precision
// (8/16-bit) or double precision (wider), rounds half up and stops at the
// maximum; BIOP_POW takes the power in double precision, truncates and
// saturates (real samples use their own precision throughout).
//
// Integer division never traps and always has a result: x / 0 gives the type's
// maximum for x > 0, 0 for x = 0 and the type's minimum for x < 0; the minimum
// of a signed type divided by -1 gives the minimum again (the low bits of the
// quotient). Integer powers outside a 64-bit type saturate like the narrower
// ones.
//
// Real BIOP_MIN / BIOP_MAX: when a or b is a NaN, or a and b are zeros of
// opposite sign, the result is one of the two operands.
//
// One-bit images: MIN and MUL are AND, MAX, ADD and AVE are OR, DIF is AND
// NOT, ADF is XOR, POW is OR NOT; the bits after a row's last sample in its
// last byte keep dst's values.

#include <cstdint>

#include "piximg/pix_img.h"

// dst is prepared by the caller with the operands' type and the result's size;
// it may be src1 or src2 itself (same first row and stride), and src1 may be
// src2. An operand with fewer rows than dst is repeated cyclically from its
// first row; a one-pixel operand stands for a constant (one channel: for every
// sample; several channels: one value per channel).
//
// Returns 0, or the first refusal in this order: -1 (BAD_ARGS) for a null
// record; dst's negative type; -1 for operands of another type, or an unknown
// type code; -3 (NOT_IMPLEMENTED) for TYP_REAL16; -1 for a width, height or
// channel count of dst below 1, an image without pixels, an operand of another
// width or channel count or with a height that does not fit (dst must have the
// larger operand height); -2 (NO_MEMORY) when a several-channel constant cannot
// be widened into a row; -3 for a code outside 1 to 10, 15 and 18 to 20; -1 for
// AND, OR, XOR on real samples; -1 for an operand that partly overlaps dst or
// is dst itself but repeated. One-bit images are never repeated and take only
// one-channel constants (-3 for a several-channel one); EUC, DIV and SSQ give
// -1 there, the bitwise and other codes -3. A refusal writes nothing into dst.
int MergeImage(PixImg* dst, const PixImg* src1, const PixImg* src2, BiOp op);

// Makes row an owning one-row image of n copies of the one-pixel image pixel
// (row must be an empty record; release it with piximg::FreeImage). 0, -2 when
// memory is refused, -4 (INTERNAL_ERROR) for a one-channel pixel, -1 for a
// pixel without pixels or an n that makes no valid image.
int ExpandPixelToRow(PixImg* row, const PixImg* pixel, int n);

// The one-bit operation between the one-bit image x and the constant bit held
// in the most significant bit of *constant; constant_first tells the operand
// order (constant op x, else x op constant). dst has x's format and may be x.
// 0; -1 for a null pointer, formats that differ, an image without pixels, a
// partial overlap, or EUC, DIV, SSQ; -3 for every code without a one-bit
// meaning, the bitwise ones included.
int MergeBitImageWithScalar(PixImg* dst, const PixImg* x, const std::uint8_t* constant, BiOp op,
                            bool constant_first);
