#pragma once
// Geometry of detections: enlarging a detected quadrangle, clipping a
// rectangle to an image, and the overlap of two quadrangles' bounding boxes.
// Quadrangle corners run top-left, top-right, bottom-right, bottom-left.

#include "common/quadrangle.h"
#include "common/rectangle.h"
#include "common/size.h"

namespace nnalgebra {

// Grows q by f of its top edge's width left and right and by f of its right
// edge's height above and below (double precision); a negative f shrinks it.
qz::common::Quadrangle ExpandQuadrangle(const qz::common::Quadrangle& q, float f);

// {x0, y0, x1 - x0, y1 - y0} of the rectangle cut to [0, size); a rectangle
// outside gives a width or height of zero or below.
qz::common::Rectangle ClipRectToSize(const qz::common::Rectangle& r, const qz::common::Size& s);

// Intersection over union of the axis-parallel bounding boxes, in single
// precision; 0 when the union is below 1e-9.
float ComputeQuadsBoundingBoxIoU(const qz::common::Quadrangle& a, const qz::common::Quadrangle& b);

}  // namespace nnalgebra
