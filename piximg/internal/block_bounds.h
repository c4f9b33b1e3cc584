#pragma once
// Whether a rectangle around an image view lies in the pixel block the view
// was cut from: the test of every operation that reads memory around its
// source (a BO_IGNORE filter reads its margin there) and of checked regions.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg_internal {

// True when the width x height rectangle at pixel (x, y) of img (coordinates
// of img's rows and columns, negative allowed) lies inside img's allocation
// block. An image without a block (wrapped memory, or a view that dropped it)
// cannot be measured, and the answer is true. False for a view that does not start inside
// its block, or whose stride is not the block's pitch (unless the rectangle is
// the view's first row alone).
bool RectangleInsideBlock(const PixImg& img, std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height);

}  // namespace piximg_internal
