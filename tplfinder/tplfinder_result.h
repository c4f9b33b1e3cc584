#pragma once
// What a template finder reports for one frame: alternative variants, each a
// list of found templates, and the frame's shared features record.
//
// Quadrangle corners are ordered top-left, top-right, bottom-right,
// bottom-left as the document reads, in pixels of the frame's working image;
// a finder says which way up a document lies only by turning that order.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ocr_records.h"
#include "piximg/pix_img.h"
#include "tplfinder/features/frame_features.h"

namespace qz::tplfinder {

// A field that a finder recognised while finding its template.
struct FinderField {
  std::string name;
  qz::ocr::OcrField field;
  // Width and height of the field image.
  MinSize image_size{};
  // The field's quadrangle: in frame pixels for "photo", in template pixels
  // for every other field.
  MinQuad2d field_quad{};
};

// The quadrangle of a template and the finder's confidence in it.
struct TemplateQuad {
  MinQuad2d quad{};
  double score = 0.0;
};

// The name of a template, its size in pixels ((0, 0) when no finder set it)
// and the finder's confidence in the name.
struct TemplateType {
  std::string str;
  MinSize size{};
  double score = 0.0;
};

// One found template.
struct Template {
  // The quad score times the type score; the rank of a template.
  double Score() const { return quad.score * type.score; }

  TemplateQuad quad;
  TemplateType type;
  // Named values that finders attach (for example "DPI").
  std::map<std::string, std::string> attributes;
  std::vector<FinderField> fields;
  bool confirmed = true;
  // Set by the recognizer from its zones; it picks the first template of a
  // variant whose flag is clear.
  bool excluded = false;
};

// One alternative reading of the frame: the templates found together, in the
// finder's order.
struct TplFinderResultVariant : std::vector<Template> {
  using std::vector<Template>::vector;
};

// The result of one frame. It always holds a frame-features record: a new
// result makes a fresh one, and copying a result copies the variants and
// shares the record.
struct TplFinderResult {
  TplFinderResult() : frame_features(std::make_shared<FrameFeatures>()) {}
  TplFinderResult(const TplFinderResult&) = default;
  TplFinderResult& operator=(const TplFinderResult&) = default;
  // Moves the variants and shares the record, so that the source keeps one.
  TplFinderResult(TplFinderResult&& other) noexcept
      : variants(std::move(other.variants)), frame_features(other.frame_features) {}
  TplFinderResult& operator=(TplFinderResult&& other) noexcept {
    if (this != &other) {
      variants = std::move(other.variants);
      frame_features = other.frame_features;
    }
    return *this;
  }

  // The first variant is the best one; empty when nothing was found.
  std::vector<TplFinderResultVariant> variants;
  std::shared_ptr<FrameFeatures> frame_features;
};

}  // namespace qz::tplfinder
