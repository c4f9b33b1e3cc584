#include "recognizer/session/field_task.h"

#include <stdexcept>

namespace tolvex_internal {

void FieldProcessingTask::operator()() const {
  using qz::utils::OverlayType;
  const std::string spectrum = field_config_->GetLeadSpectrumType();
  const OverlayType layer = spectrum == "vis" ? overlays_->GetLeadOverlayType()
                                              : qz::utils::ImageOverlaysContainer::GetOvTypeByImgProcType(spectrum);
  if (!overlays_->IsAvailable(layer)) return;
  const PixImg* image = overlays_->GetPtr(layer);
  session_.ProcessField(field_, field_config_, *image, nullptr);
  const auto& holder = field_.GetImage();
  if (field_.GetType() != qz::fpw::PhysicalField::kValueField &&
      (!holder || holder->GetLeadOverlayType() == OverlayType::COUNT)) {
    throw std::runtime_error("PhysicalField " + name_ + " does not contain valid image after processing");
  }
}

}  // namespace tolvex_internal
