#pragma once
// Grey-level morphology over rectangles: each output sample is the maximum
// (dilation) of the samples of its own channel under a rectangle of
// (2 wing_x + 1) pixels by (2 wing_y + 1) rows centred on it. The border
// option says what the rectangle sees beyond the image's edges; under
// BO_SYMMETRIC the image is mirrored with the edge pixel repeated (-1 reads
// 0, -2 reads 1, w reads w - 1), again and again for wings wider than the
// image. A wing of 0 leaves that axis alone; both 0 copy.
//
// Built so far: piximg::MorphDilate<uint8_t, BO_SYMMETRIC>. The erosions,
// openings, closings and the other types and border options join this
// header with their family.

#include "piximg/pix_img.h"

namespace piximg {

// dst (allocated by the caller with src's format; may be src itself) = the
// dilation of src. border_value is read only under BO_CONSTANT. Returns 0;
// -1 (CONTRACT_VIOLATION) for an unallocated or inconsistent image, a
// negative wing, a sample type other than T, a width, height or channel
// count that differs, or a dst that partly overlaps src; -2 (MEMORY_ERROR)
// when working memory cannot be had. A refusal writes nothing. Wings wider
// than the image give each line's extreme.
template <typename T, BorderOption BO>
int MorphDilate(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value = nullptr);

}  // namespace piximg
