#include "fpw/groups/deshearer/deshearer_field_group_processor.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "fpw/groups/internal/field_images.h"
#include "fpw/groups/internal/session_options.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "fpw/groups/internal/settings_node.h"

namespace tolvex_internal {

DeshearerFieldGroupProcessor::DeshearerFieldGroupProcessor(const qz::yajl::Node& settings,
                                                           const qz::arch::FilePath& path) {
  group_name_ = settings.Child("group_name").AsString();
  min_fields_count_ = settings.Child("min_fields_count").AsInt();
  internal::Member(settings, "input_fields").ToVector(input_fields_);
  red_channel_ = settings.HasChild("red_channel") && settings.Child("red_channel").AsBool();
  engine_.SetPath(path / settings.Child("deshearer").AsString());
}

std::unique_ptr<FieldGroupProcessingWorkflowSession> DeshearerFieldGroupProcessor::SpawnSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings) const {
  return std::make_unique<DeshearerFieldGroupProcessorSession>(std::move(settings), group_name_, input_fields_,
                                                               min_fields_count_, red_channel_, engine_.Get());
}

std::unique_ptr<FieldGroupProcessingWorkflow> DeshearerFieldGroupProcessor::Create(const qz::yajl::Node& settings,
                                                                                   const qz::arch::FilePath& path) const {
  return std::make_unique<DeshearerFieldGroupProcessor>(settings, path);
}

DeshearerFieldGroupProcessorSession::DeshearerFieldGroupProcessorSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings, std::string group_name,
    std::vector<std::string> input_fields, std::int32_t min_fields_count, bool red_channel,
    std::shared_ptr<qz::ocr::DeshearerEngine> engine)
    : FieldGroupProcessingWorkflowSession(std::move(settings)),
      group_name_(std::move(group_name)),
      input_fields_(std::move(input_fields)),
      min_fields_count_(min_fields_count),
      red_channel_(red_channel),
      // A negative minimum travels as a size and comes back as it was.
      deshearer_(std::make_shared<qz::ocr::Deshearer>(std::move(engine), std::vector<std::string>{group_name_},
                                                      std::vector<std::size_t>{
                                                          static_cast<std::size_t>(min_fields_count_)})) {}

void DeshearerFieldGroupProcessorSession::ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields,
                                                            const std::unique_ptr<DocumentTemplate>&,
                                                            const std::unique_ptr<DocumentFieldGroup>&,
                                                            const PixImg&) {
  const bool multithreading = internal::IsMultiThreadingEnabled(GetSettings());
  for (const std::string& name : input_fields_) {
    const auto found = fields.find(name);
    if (found == fields.end()) continue;
    const PixImg& field_image = internal::LeadOverlay(found->second);
    PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(field_image));
    const int y_top = found->second.GetTopPadding();
    const int field_height = internal::RowsBetweenPaddings(found->second, field_image);
    PixImg field_image_without_paddings{};
    PIXIMG_CALL(piximg::GetRegion(field_image_without_paddings, field_image, 0, y_top, field_image.width, field_height));
    piximg::ImageGuard field_image_gray;
    if (red_channel_) {
      const std::size_t dst_channels[1] = {0};
      const std::size_t src_channels[1] = {0};
      PIXIMG_CALL(piximg::CloneDimensionedPrototype(*field_image_gray, field_image_without_paddings, 1));
      PIXIMG_CALL(piximg::CopyChannels<std::uint8_t>(*field_image_gray, field_image_without_paddings, dst_channels,
                                                     src_channels, 1));
    } else {
      if (piximg::CloneDimensionedPrototype(*field_image_gray, field_image_without_paddings, 1) < 0)
        throw std::runtime_error("Failed to allocate grayscale field image");
      if (ReduceImageChannels(&*field_image_gray, &field_image_without_paddings, COOP_AVE) < 0)
        throw std::runtime_error("Failed to grayscale field image");
    }
    deshearer_->Process(group_name_, name, *field_image_gray, multithreading);
  }

  const qz::ocr::DeshearerResult result = deshearer_->GetGroupAngle(group_name_).second;
  const qz::ocr::DeshearerEngine& engine = *deshearer_->GetEngine();
  for (const std::string& name : input_fields_) {
    const auto found = fields.find(name);
    if (found == fields.end()) continue;
    PixImg& field_image = internal::LeadOverlay(found->second);
    piximg::ImageGuard straightened;
    if (engine.Normalize(*straightened, field_image, result) < 0)
      throw std::runtime_error("failed to normalize image line using deshearer engine");
    if (field_image.is_owner != 0) {
      if (piximg::Copy<std::uint8_t>(field_image, *straightened) < 0) throw std::runtime_error("Failed to copy image");
    } else {
      // The lead overlay shows another image's pixels, which are not the
      // field's to change.
      PIXIMG_CALL(found->second.GetImage()->AddWorkingOverlay<std::uint8_t>(*straightened, true));
    }
    found->second.GetShearness() = static_cast<double>(result.shear);
  }
}

}  // namespace tolvex_internal
