#pragma once
// The geometry and mosaic steps behind the image class's Mask and Fill, open
// to the engine's own code and tests. The operations themselves are members of
// ImageImpl.

#include "common/image.h"
#include "common/quadrangle.h"
#include "common/rectangle.h"
#include "piximg/pix_img.h"

namespace qz::common {

// The part of rect that lies inside the image (its width and height read
// through the interface): the intersection, empty (width or height 0) when
// they do not meet. Computed in 64 bits.
Rectangle FitRectToImage(const Rectangle& rect, const Image& image);

// Pixelates the whole of `image` in place into a mosaic of equal blocks. The
// grid is chosen from `size` (the extent the caller asked for, which may be
// larger than the image) and pixel_density d in [0, 1]: the shorter side gets
// max(2, truncate(base * (1 - d))) cells, base = 5 for a shorter side above 49
// pixels, else its tenth (integer); the longer side in proportion. The image
// is shrunk to the grid and enlarged back with the core's QO_PIXEL scaling:
// each cell holds the mean of the pixels it covers.
void MaskFullImage(PixImg& image, MinSize size, double pixel_density);

// quad grown by `pixel_expand` pixels of its rectified image on every side;
// 0 gives quad itself. InternalException "ExpandQuad: cannot compute
// projective transform for quad and pixel_expand" for a degenerate quad, or
// one that rectifies to an empty size.
Quadrangle ExpandQuad(const Quadrangle& quad, int pixel_expand);

// The same corners in the same cyclic order, starting at the topmost corner
// whose outgoing side is the longer one (landscape) or not the longer one.
Quadrangle ReorderQuadCorners(const Quadrangle& quad, bool landscape);

}  // namespace qz::common
