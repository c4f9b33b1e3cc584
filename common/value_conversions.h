#pragma once
// The recognition interface hands out the engine's internal geometry records
// as public value records; the numbers are copied unchanged.

#include "common/quadrangle.h"
#include "common/rectangle.h"
#include "common/size.h"
#include "piximg/pix_img.h"

namespace qz::common {

inline Quadrangle ToQuadrangle(const MinQuad2d& quad) {
  return Quadrangle(Point(quad.a.x, quad.a.y), Point(quad.b.x, quad.b.y), Point(quad.c.x, quad.c.y),
                    Point(quad.d.x, quad.d.y));
}

inline Size ToSize(const MinSize& size) { return Size(size.width, size.height); }

inline Rectangle ToRectangle(const MinRect& rect) { return Rectangle(rect.x, rect.y, rect.width, rect.height); }

}  // namespace qz::common
