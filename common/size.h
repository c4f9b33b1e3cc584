#pragma once
// An extent of the public interface, in pixels.

#include <cstdint>

namespace qz::common {

class Size {
 public:
  Size() : width(0), height(0) {}
  Size(int width_value, int height_value) : width(width_value), height(height_value) {}

  std::int32_t width;
  std::int32_t height;
};

}  // namespace qz::common
