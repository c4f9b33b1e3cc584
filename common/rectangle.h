#pragma once
// An axis-aligned rectangle of the public interface: top-left corner and
// extent, in pixels.

#include <cstdint>

namespace qz::common {

class Rectangle {
 public:
  Rectangle() : x(0), y(0), width(0), height(0) {}
  Rectangle(int x_value, int y_value, int width_value, int height_value)
      : x(x_value), y(y_value), width(width_value), height(height_value) {}

  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

}  // namespace qz::common
