#pragma once
// The segmentators' drawn zones (data/vsg/zones, made by make_zones.sh): the
// images and the boxes of the fields drawn on them; and the check that one
// segmentator serves many threads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/image_utils.h"
#include "piximg/record.h"
#include "text/vertical_segmentator.h"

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

// Eight threads each run `segmentator` on `zone` `rounds` times; every run
// must give the confidence and the field boxes of a run on this thread.
inline void ExpectSameOnEightThreads(const VerticalSegmentator& segmentator, const PixImg& zone, int rounds) {
  float expected_confidence = 0.0f;
  const auto expected = segmentator.Process(zone, expected_confidence, "");
  std::vector<int> same(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      bool all = true;
      for (int i = 0; i < rounds; ++i) {
        float confidence = 0.0f;
        const auto fields = segmentator.Process(zone, confidence, "");
        all = all && confidence == expected_confidence && fields.size() == expected.size();
        for (const auto& [name, field] : expected) {
          const auto found = fields.find(name);
          all = all && found != fields.end() && found->second.rect.x == field.rect.x &&
                found->second.rect.width == field.rect.width && found->second.rect.y == field.rect.y &&
                found->second.rect.height == field.rect.height;
        }
      }
      same[t] = all ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(8, 1));
}

}  // namespace vsg::testing
