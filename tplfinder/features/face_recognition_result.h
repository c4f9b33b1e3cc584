#pragma once
// A face found on a frame, as the face engine describes it: the normalised
// face image (owned), the detection it came from, the named face keypoints,
// the feature vector and the values the normalisation fills in. Copies are
// deep: a copy never shares pixels with its source.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "piximg/copy.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"

namespace facerecog {

// One detected face; rotation is 0, 90, 180 or 270 degrees.
struct FaceDetection {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float score = 0.0f;
  std::int32_t rotation = 0;
};

// One face keypoint in the pixels of the turned face crop.
struct FaceKeypoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float score = 0.0f;
  bool below_threshold = false;
};

class FaceRecognitionResult {
  // Owned pixels, or none; first, as the face engine lays the record out.
  PixImg norm_img_{};

 public:
  FaceRecognitionResult() = default;
  FaceRecognitionResult(const FaceRecognitionResult& other)
      : norm_img_(CopyOf(other.norm_img_)),
        age_(other.age_),
        age_score_(other.age_score_),
        gender_(other.gender_),
        gender_score_(other.gender_score_),
        detection_(other.detection_),
        norm_quad_(other.norm_quad_),
        has_norm_quad_(other.has_norm_quad_),
        initial_rect_(other.initial_rect_),
        feature_vector_(other.feature_vector_),
        keypoints_(other.keypoints_) {}
  FaceRecognitionResult(FaceRecognitionResult&& other) noexcept
      : norm_img_(std::exchange(other.norm_img_, PixImg{})),
        age_(other.age_),
        age_score_(other.age_score_),
        gender_(std::move(other.gender_)),
        gender_score_(other.gender_score_),
        detection_(other.detection_),
        norm_quad_(other.norm_quad_),
        has_norm_quad_(other.has_norm_quad_),
        initial_rect_(other.initial_rect_),
        feature_vector_(std::move(other.feature_vector_)),
        keypoints_(std::move(other.keypoints_)) {}
  FaceRecognitionResult& operator=(const FaceRecognitionResult& other) {
    if (this != &other) {
      FaceRecognitionResult copy(other);  // a failed copy leaves this one as it was
      *this = std::move(copy);
    }
    return *this;
  }
  FaceRecognitionResult& operator=(FaceRecognitionResult&& other) noexcept {
    if (this != &other) {
      piximg::FreeImage(norm_img_);
      norm_img_ = std::exchange(other.norm_img_, PixImg{});
      age_ = other.age_;
      age_score_ = other.age_score_;
      gender_ = std::move(other.gender_);
      gender_score_ = other.gender_score_;
      detection_ = other.detection_;
      norm_quad_ = other.norm_quad_;
      has_norm_quad_ = other.has_norm_quad_;
      initial_rect_ = other.initial_rect_;
      feature_vector_ = std::move(other.feature_vector_);
      keypoints_ = std::move(other.keypoints_);
    }
    return *this;
  }
  ~FaceRecognitionResult() { piximg::FreeImage(norm_img_); }

  // The normalised face; an image set here is copied into pixels of the
  // result's own.
  const PixImg& GetNormImage() const { return norm_img_; }
  void SetNormImage(const PixImg& image) {
    PixImg copy = CopyOf(image);
    piximg::FreeImage(norm_img_);
    norm_img_ = copy;
  }

  std::int32_t age_ = 0;
  float age_score_ = 0.0f;
  std::string gender_ = "M";
  float gender_score_ = 0.0f;
  FaceDetection detection_{0, 0, 0, 0, -1.0f, 0};  // a negative score: no face
  qz::quad2<std::int32_t> norm_quad_{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  bool has_norm_quad_ = false;
  MinRect initial_rect_{};
  std::vector<float> feature_vector_;  // empty: no description computed
  std::map<std::string, FaceKeypoint> keypoints_;

 private:
  // An owning copy of the pixels of source (an image without pixels gives
  // an empty record).
  static PixImg CopyOf(const PixImg& source) {
    PixImg copy{};
    if (source.p_zero_line == nullptr) return copy;
    if (piximg::ClonePrototype(copy, source) < 0) {
      throw std::runtime_error("FaceRecognitionResult: failed to copy the normalised face image");
    }
    if (CopyImageRowsBySampleSize(copy, source) < 0) {
      piximg::FreeImage(copy);
      throw std::runtime_error("FaceRecognitionResult: failed to copy the normalised face image");
    }
    return copy;
  }
};

}  // namespace facerecog
