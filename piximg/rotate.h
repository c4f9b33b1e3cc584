#pragma once
// Rotation by whole quarter turns into a destination the caller allocated in
// the turned shape. Only the two lowest bits of `times` count (-1 acts as 3,
// 4 as 0); with row 0 at the top, 1 is a clockwise quarter turn.

#include "piximg/pix_img.h"

namespace piximg {

// dst(r, c) = src(h - 1 - c, r) for one turn, src(h - 1 - r, w - 1 - c) for
// two, src(c, w - 1 - r) for three (h, w: the source's height and width).
// dst may be src itself (same first row and stride): then it is read from a
// copy, which an odd turn allows only for a square image.
template <typename T>
int RotateBy90(PixImg* dst, const PixImg* src, int times);

}  // namespace piximg
