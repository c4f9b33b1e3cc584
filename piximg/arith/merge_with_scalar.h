#pragma once
// MergeImage between an image and a constant: the constant is a one-pixel,
// one-channel image whose first sample s combines with every sample x of the
// image operand. The result is always src1 op src2, whichever of the two is
// the constant, and equals what the two-image kernels give for an image
// filled with s in the same operand order.

#include "piximg/pix_img.h"

// Driver for the sample type T (uint8_t ... int64_t, real32_t, real64_t).
// scalar_is_second: src2 is the constant (else src1 is). contiguous: the
// caller found dst, src1 and src2 stored without gaps between rows; the whole
// image is then one run (the driver re-checks dst and the image operand).
//
// Returns 0; -1 (BAD_ARGS) for a null record, dst without pixels or with a
// width, height or channel count below 1, an image operand of another format
// than dst, an image operand that partly overlaps dst, or AND, OR, XOR on real
// samples; the negative sample size of an invalid type; -4 (INTERNAL_ERROR)
// when dst is not of type T; -3 (NOT_IMPLEMENTED) for a code outside 1 to 10,
// 15 and 18 to 20. Nothing is written unless the result is 0.
template <typename T>
int MergeImageWithScalar(PixImg* dst, const PixImg* src1, const PixImg* src2, int op,
                         bool contiguous, bool scalar_is_second);
