#pragma once
// One straight segment found on an image by the segment detector.

#include <cstdint>

namespace qz::lse {

struct SegmentResult {
  float x1 = 0.0f;  // first endpoint, input-image pixels
  float y1 = 0.0f;
  float x2 = 0.0f;  // second endpoint
  float y2 = 0.0f;
  std::int32_t kind = 0;  // the detector's kind code
  float weight = 0.0f;
  std::int32_t width = 0;  // size of the working image of the pass that found it
  std::int32_t height = 0;
};

}  // namespace qz::lse
