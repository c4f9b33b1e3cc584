#pragma once
// The segmentators' drawn zones (data/vsg/zones, made by make_zones.sh): the
// images and the boxes of the fields drawn on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "common/image_utils.h"
#include "piximg/record.h"

namespace vsg::testing {

inline std::map<std::string, MinRect> DrawnFields(const std::string& zone) {
  std::ifstream in(std::string(QZ_MODULE_DIR) + "/tests/data/vsg/zones/" + zone + ".txt");
  std::map<std::string, MinRect> fields;
  std::string name;
  MinRect rect{};
  while (in >> name >> rect.x >> rect.y >> rect.width >> rect.height) fields[name] = rect;
  return fields;
}

inline double IoU(const MinRect& a, const MinRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  const double inter = x1 > x0 && y1 > y0 ? double(x1 - x0) * (y1 - y0) : 0.0;
  return inter / (double(a.width) * a.height + double(b.width) * b.height - inter);
}

inline void LoadZone(piximg::ImageGuard& image, const std::string& zone) {
  const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/vsg/zones/" + zone + ".png";
  ASSERT_EQ(qz::utils::LoadImage(*image, path.c_str()), 0) << path;
}

}  // namespace vsg::testing
