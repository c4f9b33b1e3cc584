#pragma once
// The per-frame features that the finders of one frame share: what the frame
// feature extractors compute (keypoints and their descriptor images, the
// region they looked at, quadrangle candidates and lines, segments, words,
// faces) and what the recognizer knows of the frame (the markup quadrangle).
// One record exists per frame; the results of that frame share it through a
// shared pointer, and only the finders of the frame, one after another, write
// to it.
//
// The record owns the pixels of `images` and `image`: whatever a finder
// allocates there is freed with the record. An entry that is a view of
// another image is left alone. A finder that replaces an owning entry frees
// the old pixels first.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ocr_records.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"
#include "tplfinder/features/face_recognition_result.h"
#include "tplfinder/features/key_point.h"
#include "tplfinder/features/key_word.h"
#include "tplfinder/features/refinder_records.h"
#include "tplfinder/features/segment_result.h"

namespace qz::tplfinder {

struct FrameFeatures {
  static constexpr std::uint64_t kDefaultImageCount = 4;

  FrameFeatures() : images(kDefaultImageCount, PixImg{}) {}
  FrameFeatures(const FrameFeatures&) = delete;
  FrameFeatures& operator=(const FrameFeatures&) = delete;
  ~FrameFeatures() {
    for (PixImg& entry : images) piximg::FreeImage(entry);
    piximg::FreeImage(image);
  }

  // Keypoints of the frame (keypoint extractors).
  features::KeyPointList keypoints;
  // The region of the working image in which the keypoints were computed.
  MinRect roi{};
  // The region's angle (radians) and its confidence.
  double param_a = 0.0;
  double param_b = 1.0;
  // Per-frame images of the extractors (the keypoint descriptors among them);
  // image_count entries, empty at first.
  std::vector<PixImg> images;
  // What the keypoint extractor attaches for later finders (its descriptor
  // computer).
  std::shared_ptr<void> shared_data;
  // A further per-frame image of the extractors.
  PixImg image{};
  // Document quadrangles proposed from the frame (the refinder extractor),
  // best first.
  std::vector<qz::refinder::ResultVariant> quad_candidates;
  // The refinder's lines, one group per side or direction.
  std::vector<std::vector<qz::refinder::Line>> groups;
  // Line segments of the frame.
  std::vector<qz::lse::SegmentResult> segments;
  // Faces found on the frame.
  std::vector<facerecog::FaceRecognitionResult> faces;
  // Words recognised on the frame (the keyword extractor).
  std::vector<KeyWord> words;
  // The document quadrangle known from markup data for this frame; all zero
  // when there is none.
  qz::quad2<std::int32_t> markup_quad{};
  // The factor by which the keypoint extractor resized roi (1: not resized).
  double roi_scale = 1.0;
  // Rotation of the frame's text, radians (the keyword extractor).
  double frame_angle = 0.0;
  // The number of entries created in images.
  std::uint64_t image_count = kDefaultImageCount;
};

}  // namespace qz::tplfinder
