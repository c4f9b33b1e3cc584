#pragma once
// What the document recognizer hands the recognition interface: the internal
// result of one document as integrated over the frames of a session, with its
// field records and the per-frame match and segmentation records. The
// document postprocessing builds the fields, the recognizer session adds the
// frame's match and segmentation records and the raw fields, and the
// recognition interface converts the whole into its public result.
//
// Everything here is a plain value: copies are deep (images included) and
// members are read and written directly; the operations below are the ones
// whose rules are more than an assignment.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/image_field.h"
#include "common/ocr_records.h"
#include "common/simple_image.h"
#include "piximg/pix_img.h"

namespace tolvex_internal {

// A text field, and the raw text of a physical field. The attribute
// "CorrespondingRawFieldNames" of `field` names the raw fields a text field
// was built from.
struct StringField {
  // Both flags false, confidence 0, no name, a default OcrField (empty text,
  // one confidence entry of 1.0, accepted).
  StringField() = default;
  // The field's flags, the cumulative confidence of the last step of its
  // confidence trail (0.0 for an empty trail: no evidence is no confidence),
  // the name and a copy of the field.
  StringField(const std::string& name, const qz::ocr::OcrField& field);

  // Replaces the field by a copy; flags, confidence and name stay.
  void SetField(const qz::ocr::OcrField& value);
  // The best variant of every cell as UTF-8 (qz::ocr::OcrString::GetBestString).
  std::string GetBestString() const;

  bool is_accepted = false;
  bool is_terminal = false;
  double confidence = 0.0;
  std::string name;
  qz::ocr::OcrField field;
};

// A forensic check: value "passed", "failed" or anything else (undefined),
// with the attributes that explain it ("reason" above all).
struct ForensicCheckField {
  ForensicCheckField() = default;
  ForensicCheckField(const std::string& name, const std::string& value, bool is_accepted, bool is_terminal,
                     const std::map<std::string, std::string>& attributes, double confidence);

  // Replaces the attributes by a copy.
  void SetAttributes(const std::map<std::string, std::string>& value) { attributes = value; }

  bool is_accepted = false;
  bool is_terminal = false;
  double confidence = 0.0;
  std::string name;
  std::string value;
  std::map<std::string, std::string> attributes;
};

// A field made of a sequence of images, one per frame that showed it.
struct AnimatedField {
  AnimatedField() = default;
  // Flags false, confidence 0, the name, one deep copy of the image, no
  // attributes.
  AnimatedField(const std::string& name, const PixImg& first_image);

  std::size_t GetImagesCount() const { return images.size(); }

  bool is_accepted = false;
  bool is_terminal = false;
  double confidence = 0.0;
  std::string name;
  std::vector<qz::utils::SimpleImage> images;
  std::map<std::string, std::string> attributes;
};

// One matched template of a frame.
struct MatchResult {
  double score = 0.0;  // the template's quadrangle score times its type score
  bool accepted = false;
  std::string name;
  MinQuad2d quadrangle{};  // on the frame
  MinSize size{};          // the template's standard size
  std::map<std::string, std::string> attributes;
};

// The segmentation of one found template: output field name -> quadrangle on
// the frame, and the same field's quadrangle as its producer reported it.
struct SegmentationResult {
  std::map<std::string, MinQuad2d> image_quadrangles;
  std::map<std::string, MinQuad2d> template_quadrangles;
  bool has_fields = false;  // some zone returned a field on this frame
};
using SegmentationResults = std::vector<SegmentationResult>;

class RecognitionResult {
 public:
  bool HasAnimatedField(const std::string& name) const { return animated_fields.count(name) != 0; }
  // Appends a deep copy of the image to the named animated field;
  // std::out_of_range "map::at" (and no change) when there is none.
  void AddAnimatedFieldImage(const std::string& name, const PixImg& image);
  void AddSeenTemplate(const std::string& name) { seen_templates.insert(name); }
  void AddTerminalTemplate(const std::string& name) { terminal_templates.insert(name); }

  const std::string& GetDocumentType() const { return document_type; }
  void SetDocumentType(const std::string& value) { document_type = value; }
  bool IsTerminal() const { return is_terminal; }
  void SetTerminal(bool value) { is_terminal = value; }
  std::int32_t GetProcessedFrames() const { return processed_frames; }
  void SetProcessedFrames(std::int32_t value) { processed_frames = value; }

  // Empties the text, image, raw text and raw image fields and the
  // segmentation results; forensic checks, animated fields, match results and
  // the template sets stay.
  void ClearFields();
  // Empties the seen and terminal template sets.
  void ClearTemplates();

  // Each replaces the whole member by a copy of the argument.
  void SetTextFields(const std::map<std::string, StringField>& fields) { text_fields = fields; }
  void SetImageFields(const std::map<std::string, qz::ocr::ImageField>& fields) { image_fields = fields; }
  void SetForensicCheckFields(const std::map<std::string, ForensicCheckField>& fields) {
    forensic_check_fields = fields;
  }
  void SetMatchResults(const std::vector<MatchResult>& results) { match_results = results; }
  void SetSegmentationResults(const SegmentationResults& results) { segmentation_results = results; }
  // The entry of that name becomes a fresh animated field holding one deep
  // copy of the image, replacing whatever was there.
  void SetAnimatedField(const std::string& name, const PixImg& image);
  // Insert the entry if absent, then assign the record to it.
  void SetRawTextField(const std::string& name, const StringField& field);
  void SetRawImageField(const std::string& name, const qz::ocr::ImageField& field);

  std::map<std::string, StringField> text_fields;
  std::map<std::string, qz::ocr::ImageField> image_fields;
  std::map<std::string, ForensicCheckField> forensic_check_fields;
  std::map<std::string, AnimatedField> animated_fields;
  std::map<std::string, StringField> raw_text_fields;
  std::map<std::string, qz::ocr::ImageField> raw_image_fields;
  std::set<std::string> seen_templates;
  std::set<std::string> terminal_templates;
  std::vector<MatchResult> match_results;       // of the last frame
  SegmentationResults segmentation_results;     // of the last frame
  std::string document_type;
  bool is_terminal = false;
  std::int32_t processed_frames = 0;  // frames integrated; chooses the best document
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
