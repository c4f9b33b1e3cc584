#pragma once
// One-operand pixel operations: every sample of dst becomes op(sample of src
// at the same place). Channels are not distinguished.

#include "piximg/pix_img.h"

// op is a UnOp code:
//   UNOP_NEG   signed integers: -x, wrapping (the minimum stays itself);
//              real: the sign bit flipped (0 becomes -0, NaN changes sign)
//   UNOP_ABS   unsigned: a copy; signed: |x|, wrapping; real32: the sign bit
//              cleared; real64: x when x >= 0, else -x (-0 stays -0)
//   UNOP_SQRT  real: the IEEE square root
//   UNOP_RCP   real: 1 / x
//   UNOP_NOT, UNOP_INV  one-bit: every sample bit inverted; the bits after a
//              row's last sample in its last byte keep dst's values
//   UNOP_LOG   real32: logf, or with precision 1 a polynomial logarithm;
//              real64: log
//   UNOP_EXP   real32: expf, or with precision 2 an exponential built from the
//              bit pattern (about 3% off, within float range); real64: exp
// precision is 0 for every other operation and type.
//
// dst has src's width, height, channel count and type and may be src itself
// (same first row and stride). Returns 0 (also, doing nothing, for an image of
// width or height 0, whatever the code); -1 (BAD_ARGS) for a null record,
// formats that differ, an image without pixels, a negative size or channel
// count below 1, an invalid type, pixels that partly overlap, or UNOP_NEG on
// unsigned or one-bit samples; -3 (NOT_IMPLEMENTED) for a code, type or
// precision that the operation does not accept. dst is untouched unless the
// result is 0.
int OperateImageUnary(PixImg* dst, const PixImg* src, int op, int precision = 0);
