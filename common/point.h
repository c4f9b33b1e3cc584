#pragma once
// A point of the public interface, in pixels: x to the right, y downwards.

namespace qz::common {

class Point {
 public:
  Point() : x(0.0), y(0.0) {}
  Point(double x_value, double y_value) : x(x_value), y(y_value) {}

  double x;
  double y;
};

}  // namespace qz::common
