#pragma once
// What the document recognizer hands the recognition interface: the internal
// result of one document as integrated over the frames of a session, with its
// field records and the per-frame match and segmentation records.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "piximg/pix_img.h"

namespace tolvex_internal {

// An owning image-core record of 8-bit samples. Copies are deep: a copy never
// shares pixels with its source. Failures are std::runtime_error.
class SimpleImage {
 public:
  SimpleImage();
  // A deep copy of `source`'s pixels (an empty record stays empty).
  explicit SimpleImage(const PixImg& source);
  SimpleImage(const SimpleImage& other);
  SimpleImage(SimpleImage&& other) noexcept;
  SimpleImage& operator=(const SimpleImage& other);
  SimpleImage& operator=(SimpleImage&& other) noexcept;
  ~SimpleImage();

  const PixImg& Get() const { return image_; }
  PixImg& Get() { return image_; }

 private:
  PixImg image_;
};

// The recognised value of a field: the OCR string and its attributes. The
// attribute "CorrespondingRawFieldNames" holds the comma-separated names of
// the raw fields a field was built from.
struct OcrField {
  qz::ocr::OcrString value;
  std::map<std::string, std::string> attributes;
  bool is_accepted = true;
  bool is_terminal = false;
};

// Text and raw text fields.
struct StringField {
  bool accepted = false;
  bool terminal = false;
  double confidence = 0.0;
  std::string name;
  OcrField value;
};

// Image and raw image fields.
struct ImageField {
  bool accepted = false;
  double confidence = 0.0;
  std::string name;
  SimpleImage image;
  std::map<std::string, std::string> attributes;
};

// A forensic check: verdict "passed", "failed" or anything else (undefined).
struct ForensicCheckField {
  bool accepted = false;
  bool terminal = false;
  double confidence = 0.0;
  std::string name;
  std::string verdict;
  std::map<std::string, std::string> attributes;
};

struct AnimatedField {
  bool accepted = false;
  bool terminal = false;
  double confidence = 0.0;
  std::string name;
  std::vector<SimpleImage> images;
  std::map<std::string, std::string> attributes;
};

// One matched template of a frame.
struct MatchResult {
  double score = 0.0;
  bool accepted = false;
  std::string name;
  MinQuad2d quadrangle{};
  MinSize size{};
  std::map<std::string, std::string> attributes;
};

// The segmentation of one found template: raw field name -> quadrangle on the
// frame, and the same field's quadrangle as its producer reported it.
struct SegmentationResult {
  std::map<std::string, MinQuad2d> image_quadrangles;
  std::map<std::string, MinQuad2d> template_quadrangles;
  bool has_fields = false;
};
using SegmentationResults = std::vector<SegmentationResult>;

struct RecognitionResult {
  std::map<std::string, StringField> text_fields;
  std::map<std::string, ImageField> image_fields;
  std::map<std::string, ForensicCheckField> forensic_check_fields;
  std::map<std::string, AnimatedField> animated_fields;
  std::map<std::string, StringField> raw_text_fields;
  std::map<std::string, ImageField> raw_image_fields;
  std::set<std::string> seen_templates;
  std::set<std::string> terminal_templates;
  std::vector<MatchResult> match_results;
  SegmentationResults segmentation_results;
  std::string document_type;
  bool terminal = false;
  std::int32_t processed_frames = 0;
};

// How the session integrates its fields over frames.
struct FieldProcessingState {
  bool is_terminal = false;
  std::int32_t count = 0;
};

struct ProcessingState {
  std::map<std::string, FieldProcessingState> states;
  // Frames in which no document template was accepted.
  std::int32_t count = 0;
};

}  // namespace tolvex_internal
