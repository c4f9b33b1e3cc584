#include "fpw/groups/script_detector/script_detector_field_group_processor.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fpw/groups/internal/field_images.h"
#include "fpw/network_field_input.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "fpw/groups/internal/settings_node.h"

namespace tolvex_internal {

ScriptDetectorFieldGroupProcessor::ScriptDetectorFieldGroupProcessor(const qz::yajl::Node& settings,
                                                                     const qz::arch::FilePath& path) {
  group_name_ = settings.Child("group_name").AsString();
  const qz::yajl::Node fields = internal::Member(settings, "input_fields");
  std::vector<std::string> names;
  fields.GetKeys(names);
  for (const std::string& name : names) input_fields_[name] = static_cast<float>(fields.Child(name).AsDouble());
  nn_threshold_ = static_cast<float>(internal::Member(settings, "nn_threshold").AsDouble(0.5));
  if (settings.HasChild("layer_applier")) {
    auto applier = std::make_shared<qz::laapl::LayerApplier>();
    applier->Configure(settings.Child("layer_applier"), path);
    laapl_ = std::move(applier);
  }
}

std::unique_ptr<FieldGroupProcessingWorkflowSession> ScriptDetectorFieldGroupProcessor::SpawnSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings) const {
  return std::make_unique<ScriptDetectorFieldGroupProcessorSession>(std::move(settings), group_name_, input_fields_,
                                                                    laapl_, nn_threshold_);
}

std::unique_ptr<FieldGroupProcessingWorkflow> ScriptDetectorFieldGroupProcessor::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<ScriptDetectorFieldGroupProcessor>(settings, path);
}

ScriptDetectorFieldGroupProcessorSession::ScriptDetectorFieldGroupProcessorSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings, std::string group_name,
    std::map<std::string, float> input_fields, std::shared_ptr<const qz::laapl::LayerApplier> laapl,
    float nn_threshold)
    : FieldGroupProcessingWorkflowSession(std::move(settings)),
      group_name_(std::move(group_name)),
      input_fields_(std::move(input_fields)),
      laapl_(std::move(laapl)),
      nn_threshold_(nn_threshold) {}

void ScriptDetectorFieldGroupProcessorSession::ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields,
                                                                 const std::unique_ptr<DocumentTemplate>&,
                                                                 const std::unique_ptr<DocumentFieldGroup>&,
                                                                 const PixImg&) {
  if (laapl_ == nullptr) return;
  std::map<std::string, float> sums;
  std::int64_t count = 0;
  for (const auto& [name, weight] : input_fields_) {
    float& sum = sums[name];
    sum = 0.0f;
    if (weight == 0.0f) continue;
    const auto found = fields.find(name);
    if (found == fields.end()) continue;
    const PixImg& field_img = internal::LeadOverlay(found->second);
    const int y_top = found->second.GetTopPadding();
    const int field_height = internal::RowsBetweenPaddings(found->second, field_img);
    PixImg field_image_without_paddings{};
    PIXIMG_CALL(piximg::GetRegion(field_image_without_paddings, field_img, 0, y_top, field_img.width, field_height));
    PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(field_image_without_paddings));
    piximg::ImageGuard scaled_fimg;
    qz::fpw::PrepareClassifierInput(*scaled_fimg, field_image_without_paddings, laapl_->GetInputImgHeight());
    piximg::ImageGuard dst;
    laapl_->ApplyParallel(*dst, *scaled_fimg, true, nullptr, true);
    const std::span<const float> row = qz::fpw::FirstOutputRow(*dst);
    const std::size_t values = std::min(row.size(), static_cast<std::size_t>(std::max(dst->width, 0)));
    for (std::size_t i = 0; i < values; ++i) sum += row[i];
    count += static_cast<std::int64_t>(values);
  }
  if (count == 0) return;
  float total = 0.0f;
  for (const auto& [name, weight] : input_fields_) total = sums[name] * weight + total;
  const float mean = total / static_cast<float>(count);
  const char* verdict = mean > nn_threshold_ ? "true" : "false";
  for (const auto& [name, weight] : input_fields_) {
    const auto found = fields.find(name);
    if (found != fields.end()) found->second.GetOcrField().attributes["script"] = verdict;
  }
}

}  // namespace tolvex_internal
