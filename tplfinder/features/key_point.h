#pragma once
// One keypoint of an image, as keypoint detectors produce it and descriptor
// computers, finders and trackers read it. A plain record of six floats; users
// overwrite fields freely.

#include <vector>

#include "piximg/pix_img.h"

namespace features {

struct KeyPoint {
  KeyPoint() = default;
  KeyPoint(const qz::pnt2<float>& point_, float scale_, float score_, float angle_, float angle_strength_)
      : point(point_), scale(scale_), score(score_), angle(angle_), angle_strength(angle_strength_) {}

  qz::pnt2<float>& GetPoint() { return point; }
  const qz::pnt2<float>& GetPoint() const { return point; }
  void SetPoint(float x, float y) { point = {x, y}; }
  float GetScale() const { return scale; }
  void SetScale(float value) { scale = value; }
  float GetScore() const { return score; }
  void SetScore(float value) { score = value; }
  float GetAngle() const { return angle; }
  void SetAngle(float value) { angle = value; }

  qz::pnt2<float> point{0.0f, 0.0f};  // base-image pixels
  float scale = 1.0f;                 // side of the neighbourhood, base-image pixels
  float score = 0.0f;                 // detector response, greater is stronger
  float angle = 0.0f;                 // orientation, radians
  float angle_strength = 0.0f;        // carried along, read by nobody here
};

using KeyPointList = std::vector<KeyPoint>;

}  // namespace features
