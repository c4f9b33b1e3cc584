#pragma once
// The working image of the frame a finder session is given.

#include <memory>
#include <stdexcept>

#include "common/image_overlays_container.h"

namespace qz::tplfinder::internal {

// std::invalid_argument "Template finder called without a frame" for a null
// frame; the container's own errors when it has no working image.
inline const PixImg& WorkingImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame) {
  if (!frame) throw std::invalid_argument("Template finder called without a frame");
  return frame->GetLeadOverlayRef();
}

}  // namespace qz::tplfinder::internal
