#include "fpw/groups/checkboxes/checkbox_field_group_processor.h"

#include <stdexcept>
#include <utility>

#include "common/image_utils.h"
#include "fpw/groups/internal/field_images.h"
#include "piximg/record.h"
#include "recognizer/documents/objects/document_field_group.h"
#include "fpw/groups/internal/settings_node.h"

namespace tolvex_internal {

namespace {

// The text field that replaces a judged checkbox.
qz::fpw::PhysicalField CheckboxValue(const std::string& template_name, const char* value) {
  qz::ocr::ConfidenceInfo confidence;
  confidence.entries.emplace_back("FieldGroupProcessingWorkflowSession", "CheckImgFieldSession", 1.0f, 1.0f);
  return qz::fpw::PhysicalField(qz::fpw::PhysicalField::kValueField, template_name,
                                qz::ocr::OcrField(qz::ocr::OcrString(value), confidence), qz::fpw::FieldQuad{});
}

void ConvertToGrey(piximg::ImageGuard& grey, const PixImg& image) {
  if (qz::utils::ConvertImageToGrayUint8(*grey, image) < 0) throw std::runtime_error("Failed to convert image to grayscale");
}

}  // namespace

CheckboxFieldGroupProcessor::CheckboxFieldGroupProcessor(const qz::yajl::Node& settings,
                                                         const qz::arch::FilePath& path) {
  internal::Member(settings, "input_fields").ToVector(input_fields_);
  if (settings.HasChild("checkbox_recognizer")) {
    const qz::yajl::Node recognizer = settings.Child("checkbox_recognizer");
    if (recognizer.IsString())
      recognizer_ = qz::omr::CreateCheckBoxRecognizerFromFile(path / recognizer.AsString());
    else
      recognizer_ = qz::omr::CreateCheckBoxRecognizer(recognizer, path);
  }
}

std::unique_ptr<FieldGroupProcessingWorkflowSession> CheckboxFieldGroupProcessor::SpawnSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings) const {
  return std::make_unique<CheckboxFieldGroupProcessorSession>(std::move(settings), input_fields_, recognizer_);
}

std::unique_ptr<FieldGroupProcessingWorkflow> CheckboxFieldGroupProcessor::Create(const qz::yajl::Node& settings,
                                                                                  const qz::arch::FilePath& path) const {
  return std::make_unique<CheckboxFieldGroupProcessor>(settings, path);
}

CheckboxFieldGroupProcessorSession::CheckboxFieldGroupProcessorSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings, std::vector<std::string> input_fields,
    std::shared_ptr<qz::omr::CheckBoxRecognizerInterface> recognizer)
    : FieldGroupProcessingWorkflowSession(std::move(settings)),
      input_fields_(std::move(input_fields)),
      recognizer_(std::move(recognizer)) {}

void CheckboxFieldGroupProcessorSession::ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields,
                                                           const std::unique_ptr<DocumentTemplate>&,
                                                           const std::unique_ptr<DocumentFieldGroup>& group,
                                                           const PixImg& image) {
  {
    piximg::ImageGuard grey;
    ConvertToGrey(grey, image);
  }
  if (recognizer_ == nullptr) {
    for (const std::string& name : input_fields_)
      if (fields.count(name) != 0)
        throw std::runtime_error("CheckboxFieldGroupProcessorSession: no checkbox recognizer configured for field " +
                                 name);
  }
  const std::string template_name = group != nullptr ? group->GetNames().template_key : std::string();
  for (const std::string& name : input_fields_) {
    const auto found = fields.find(name);
    if (found == fields.end()) continue;
    piximg::ImageGuard grey;
    ConvertToGrey(grey, internal::LeadOverlay(found->second));
    const auto [error, status, score] = recognizer_->Recognize(*grey, "");
    (void)score;
    if (error != 0 || (status != qz::omr::EMPTY && status != qz::omr::TICKED)) {
      fields.erase(found);
      continue;
    }
    found->second = CheckboxValue(template_name, status == qz::omr::TICKED ? "1" : "0");
  }
}

}  // namespace tolvex_internal
