#pragma once
// The record behind an IdFaceDescription, which the face session fills and
// reads directly.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/image.h"
#include "common/rectangle.h"

namespace qz::id {

// Rotation of a face in its source image.
enum FaceOrientation : std::int32_t {
  FaceOrientation_0 = 0,
  FaceOrientation_90 = 1,
  FaceOrientation_180 = 2,
  FaceOrientation_270 = 3,
};

// One facial keypoint. `third` is carried between the face recognizer and the
// description unchanged; the flag reads back as set when greater than 0.5.
struct IdFaceKeypoint {
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t third = 0;
  float flag = 0.0f;
};

struct IdFaceDescriptionImpl {
  common::Rectangle rectangle;
  std::int32_t orientation = FaceOrientation_0;
  // The source image with the detection drawn on it; may be null.
  std::unique_ptr<common::Image> image;
  // Empty when no face was found.
  std::vector<float> features;
  std::map<std::string, std::vector<IdFaceKeypoint>> keypoints;
};

}  // namespace qz::id
