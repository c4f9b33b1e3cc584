#pragma once
// A quadrangle of the public interface: corners 0 to 3 around the shape, as
// the image class uses them (top-left, top-right, bottom-right, bottom-left of
// a document or region).

#include "common/point.h"
#include "common/rectangle.h"

namespace qz::common {

class Quadrangle {
 public:
  Quadrangle() = default;
  Quadrangle(const Point& p0, const Point& p1, const Point& p2, const Point& p3);

  // Corner by index; an index outside 0..3 throws InvalidKeyException.
  Point& operator[](int index);
  const Point& operator[](int index) const;
  const Point& GetPoint(int index) const;

  // Covers every pixel a corner falls in: corners are rounded down, and the
  // extent counts the last pixel too.
  Rectangle GetBoundingRectangle() const;

 private:
  Point points_[4];
};

}  // namespace qz::common
