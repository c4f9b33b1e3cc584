#pragma once
// Grey-level morphology over rectangles: erosion (each output sample is the
// minimum of the samples of its own channel under a rectangle of
// (2 wing_x + 1) pixels by (2 wing_y + 1) rows centred on it), dilation (the
// maximum), opening (erosion, then dilation) and closing (dilation, then
// erosion). A wing of 0 leaves that axis alone; both 0 copy. dst may be src.
//
// The border option says what the rectangle sees beyond the image's edges,
// along each axis of n positions:
//   BO_IGNORE     the memory that lies there: the image must be a view
//                 inside a larger one reaching wing_x pixels and wing_y rows
//                 beyond every edge (refused when its pixel block is known
//                 and does not);
//   BO_REPEAT     the edge pixel;
//   BO_CYCLIC     position p mod n;
//   BO_SYMMETRIC  the mirror with the edge repeated (-1 reads 0, -2 reads 1,
//                 n reads n - 1), again and again for wider wings;
//   BO_CONSTANT   the border value, one sample per channel;
//   BO_VOID       nothing: windows are clipped to the image.
// Wings wider than the image give each line's extreme. Comparisons follow
// the sample type; float samples are compared, never computed (NaN results
// are not promised). A refused call writes nothing; after a failure inside a
// pass dst holds what the completed passes wrote.

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

// ---- run-time family (codes MR_*) --------------------------------------------

// One erosion (op COOP_MIN) or dilation (COOP_MAX) of an image of any
// sample type but one-bit and half precision. border_value points to one
// pixel of the image's sample type and is read only under BO_CONSTANT. 0;
// -1 (BAD_ARGS) for a null record, types that differ or are negative, a
// record without pixels, images of another width, height or channel count,
// a negative wing, an op other than COOP_MIN and COOP_MAX, an option outside
// 0..5, BO_CONSTANT without a value (unless both wings are 0), an image
// without rows or columns (unless both wings are 0), a dst that shares some
// but not all of src's memory (under BO_IGNORE: of the memory the windows
// read), or BO_IGNORE sizes beyond 32 bits; -2 (NO_MEMORY) when working
// memory cannot be had; -3 (NOT_IMPLEMENTED) for TYP_UINT1, TYP_REAL16 and
// unknown types.
int MorphImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, CoOp op, BorderOption bo,
               const void* border_value);

// The closing: the dilation of src into dst, then the erosion of dst in
// place, with the same wings, option and value; codes as MorphImage.
int CloseImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption bo,
               const void* border_value = nullptr);

// ---- typed family (codes piximg::ErrorCode) -------------------------------------
//
// For T uint8_t, uint16_t, int32_t and real32_t and the border options that
// exist:
//   MorphErode   uint8_t: BO_IGNORE, BO_REPEAT, BO_SYMMETRIC, BO_CONSTANT,
//                BO_VOID; uint16_t, int32_t: BO_REPEAT; real32_t: BO_REPEAT,
//                BO_SYMMETRIC
//   MorphDilate  uint8_t: BO_IGNORE, BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC,
//                BO_VOID; uint16_t, int32_t: BO_REPEAT; real32_t: BO_SYMMETRIC
//   MorphOpen    uint8_t: BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT,
//                BO_VOID; int32_t: BO_SYMMETRIC; real32_t: BO_REPEAT,
//                BO_SYMMETRIC, BO_CONSTANT, BO_VOID
// There is no typed closing: closing is CloseImage.
//
// dst is allocated by the caller with src's format. border_value (one pixel)
// is read only under BO_CONSTANT. 0, also with nothing written for an image
// without rows or columns; -1 (CONTRACT_VIOLATION) for an unallocated or
// inconsistent record, a negative wing, a sample type other than T, images
// of another width, height or channel count, BO_CONSTANT without a value and
// a wing not 0, a partial overlap or BO_IGNORE sizes as for MorphImage;
// -2 (MEMORY_ERROR) when working memory cannot be had.

namespace piximg {

template <typename T, BorderOption BO>
int MorphErode(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value = nullptr);

template <typename T, BorderOption BO>
int MorphDilate(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value = nullptr);

template <typename T, BorderOption BO>
int MorphOpen(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value = nullptr);

}  // namespace piximg
