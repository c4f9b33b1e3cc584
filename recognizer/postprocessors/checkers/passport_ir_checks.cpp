#include "recognizer/postprocessors/checkers/passport_ir_checks.h"

namespace tolvex_internal {

namespace {

std::string ReadName(const qz::yajl::Node& settings, const std::string& key) {
  return settings.Child(key).AsString();
}

}  // namespace

RusPassportP01IRPostprocessor::RusPassportP01IRPostprocessor(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath&) {
  settings_.left_ir_field_name = ReadName(settings, "left_stat_text_presence_ir");
  settings_.right_ir_field_name = ReadName(settings, "right_stat_text_presence_ir");
  settings_.left_vis_field_name = ReadName(settings, "left_stat_text_presence_vis");
  settings_.right_vis_field_name = ReadName(settings, "right_stat_text_presence_vis");
  settings_.output_field_name = ReadName(settings, "output_field_name");
}

RusPassportP04IRPostprocessor::RusPassportP04IRPostprocessor(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath&) {
  settings_.bottom_mark_field_name = ReadName(settings, "bottom_photo_mark_presence_ir");
  settings_.top_mark_field_name = ReadName(settings, "top_photo_mark_presence_ir");
  settings_.output_field_name = ReadName(settings, "output_field_name");
}

void AppendFieldAttribute(std::vector<std::string>& values, const qz::ocr::OcrField& field, const std::string& key) {
  const auto found = field.attributes.find(key);
  if (found != field.attributes.end()) values.push_back(found->second);
}

}  // namespace tolvex_internal
