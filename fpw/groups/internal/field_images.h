#pragma once
// The field image the group processors read: the lead overlay of the field's
// images, paddings included, and the rows between its paddings.

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "fpw/physical_field.h"

namespace tolvex_internal::internal {

// std::invalid_argument "Cannot GetPtr to overlay image" for a field without
// images, as for one whose lead overlay cannot be produced.
inline PixImg& LeadOverlay(qz::fpw::PhysicalField& field) {
  if (field.GetImage() == nullptr) throw std::invalid_argument("Cannot GetPtr to overlay image");
  return field.GetImage()->GetLeadOverlayRef();
}

// The height of the image minus both paddings, in 64 bits and then brought
// into [-1, height], so that a region of it is refused rather than wrapped.
inline int RowsBetweenPaddings(const qz::fpw::PhysicalField& field, const PixImg& image) {
  const std::int64_t rows = static_cast<std::int64_t>(image.height) - field.GetTopPadding() -
                            static_cast<std::int64_t>(field.GetBottomPadding());
  return static_cast<int>(std::clamp<std::int64_t>(rows, -1, image.height));
}

}  // namespace tolvex_internal::internal
