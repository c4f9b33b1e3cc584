#include "fpw/physical_field.h"

#include <utility>

namespace qz::fpw {

namespace {

// A container of its own for the copy, so that changing one field's images
// never reaches the other.
std::shared_ptr<qz::utils::ImageOverlaysContainer> CopyContainer(
    const std::shared_ptr<qz::utils::ImageOverlaysContainer>& source) {
  if (!source) return nullptr;
  return std::make_shared<qz::utils::ImageOverlaysContainer>(*source);
}

}  // namespace

PhysicalField::PhysicalField() = default;

PhysicalField::PhysicalField(std::int32_t type, const std::string& name, const qz::ocr::OcrField& field,
                             const FieldQuad& quadrangle)
    : type_(type),
      name_(name),
      ocr_field_(field),
      quadrangle_(quadrangle),
      image_(qz::utils::ImageOverlaysContainer::Create()) {}

PhysicalField::PhysicalField(const PhysicalField& other)
    : type_(other.type_),
      name_(other.name_),
      ocr_field_(other.ocr_field_),
      quadrangle_(other.quadrangle_),
      transform_(other.transform_),
      image_(CopyContainer(other.image_)),
      shearness_(other.shearness_),
      top_padding_(other.top_padding_),
      bottom_padding_(other.bottom_padding_) {}

PhysicalField& PhysicalField::operator=(const PhysicalField& other) {
  if (this != &other) {
    PhysicalField copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PhysicalField::~PhysicalField() = default;

}  // namespace qz::fpw
