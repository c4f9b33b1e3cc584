#pragma once
// Internals of the TIFF reader that its tests reach. The entry points are in
// codecs.h.

#include "piximg/pix_img.h"

namespace piximgio {

// 1 when the rows of an allocated image are not back to back (more than one
// row and stride x 8 differs from the row's bits, a bottom-up view included),
// 0 when they are, -1 for a record without pixels.
int HasRowPadding(const PixImg& img);

}  // namespace piximgio
