#include <utility>

#include "id/recognition_result.h"

namespace tolvex_internal {

StringField::StringField(const std::string& name, const qz::ocr::OcrField& field)
    : is_accepted(field.is_accepted),
      is_terminal(field.is_terminal),
      confidence(field.confidence.GetCumulativeConfidence()),
      name(name),
      field(field) {}

void StringField::SetField(const qz::ocr::OcrField& value) { field = value; }

std::string StringField::GetBestString() const { return qz::ocr::OcrString::GetBestString(field.value); }

ForensicCheckField::ForensicCheckField(const std::string& name, const std::string& value, bool is_accepted,
                                       bool is_terminal, const std::map<std::string, std::string>& attributes,
                                       double confidence)
    : is_accepted(is_accepted),
      is_terminal(is_terminal),
      confidence(confidence),
      name(name),
      value(value),
      attributes(attributes) {}

AnimatedField::AnimatedField(const std::string& name, const PixImg& first_image) : name(name) {
  images.emplace_back(first_image);
}

void RecognitionResult::AddAnimatedFieldImage(const std::string& name, const PixImg& image) {
  // The copy comes first, so that neither a missing name nor a failed copy
  // changes anything.
  AnimatedField& field = animated_fields.at(name);
  qz::utils::SimpleImage copy(image);
  field.images.push_back(std::move(copy));
}

void RecognitionResult::ClearFields() {
  text_fields.clear();
  image_fields.clear();
  raw_text_fields.clear();
  raw_image_fields.clear();
  segmentation_results.clear();
}

void RecognitionResult::ClearTemplates() {
  seen_templates.clear();
  terminal_templates.clear();
}

void RecognitionResult::SetAnimatedField(const std::string& name, const PixImg& image) {
  AnimatedField fresh(name, image);
  animated_fields[name] = std::move(fresh);
}

void RecognitionResult::SetRawTextField(const std::string& name, const StringField& field) {
  raw_text_fields[name] = field;
}

void RecognitionResult::SetRawImageField(const std::string& name, const qz::ocr::ImageField& field) {
  raw_image_fields[name] = field;
}

}  // namespace tolvex_internal
