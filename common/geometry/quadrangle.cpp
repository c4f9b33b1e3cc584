#include "common/quadrangle.h"

#include <algorithm>
#include <cmath>

#include "common/exceptions.h"

namespace qz::common {

Quadrangle::Quadrangle(const Point& p0, const Point& p1, const Point& p2, const Point& p3)
    : points_{p0, p1, p2, p3} {}

// Tested as unsigned so that negative indices fail the same single test.
Point& Quadrangle::operator[](int index) {
  if (static_cast<unsigned>(index) > 3u) {
    throw InvalidKeyException("Quadrangle::operator []: index must be in range [0..3]");
  }
  return points_[index];
}

const Point& Quadrangle::operator[](int index) const {
  if (static_cast<unsigned>(index) > 3u) {
    throw InvalidKeyException("Quadrangle::operator []: index must be in range [0..3]");
  }
  return points_[index];
}

const Point& Quadrangle::GetPoint(int index) const {
  if (static_cast<unsigned>(index) > 3u) {
    throw InvalidKeyException("Quadrangle::GetPoint: index must be in range [0..3]");
  }
  return points_[index];
}

namespace {

// Truncation toward zero; values beyond int32 saturate and NaN gives 0, where
// a plain conversion would be undefined.
int TruncateToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

Rectangle Quadrangle::GetBoundingRectangle() const {
  double min_x = std::floor(points_[0].x), max_x = min_x;
  double min_y = std::floor(points_[0].y), max_y = min_y;
  for (int i = 1; i < 4; ++i) {
    const double x = std::floor(points_[i].x), y = std::floor(points_[i].y);
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  return Rectangle(TruncateToInt32(min_x), TruncateToInt32(min_y), TruncateToInt32(max_x - min_x + 1),
                   TruncateToInt32(max_y - min_y + 1));
}

}  // namespace qz::common
