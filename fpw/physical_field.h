#pragma once
// One field as found on one frame: its kind, the name its producer gave it,
// its recognised value, where it lies (an integer quadrangle and the plane
// transform that carries it onto the frame), its images, and the values later
// steps need (shearness and the rows of margin around the content). Zone
// workflows create physical fields when they cut a zone into fields, field
// workflows fill them in place, and the recognizer turns them into results.
// PhysicalFieldMap collects the fields of one zone or template by field name.
//
// Copies are independent, images included: a copy gets a container of its
// own, made as a copy of the source's (a source without a container gives a
// copy without one). Moves transfer the container.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/image_overlays_container.h"
#include "common/ocr_records.h"
#include "common/projective_transform.h"
#include "piximg/pix_img.h"

namespace qz::fpw {

// Corners from the top-left, clockwise, in pixels.
using FieldQuad = qz::quad2<std::int32_t>;

class PhysicalField {
 public:
  // Kind codes.
  static constexpr std::int32_t kTextField = 0;            // value recognised from its image
  static constexpr std::int32_t kImageField = 1;           // photo, signature and the like
  static constexpr std::int32_t kTemplateImageField = 2;   // image of the whole template
  static constexpr std::int32_t kValueField = 3;           // value without an image of its own
  static constexpr std::int32_t kAnimationField = 4;       // image of an animation sequence

  // Kind 0, empty name, default value, zero quadrangle, identity transform,
  // no image container, shearness 0, paddings 0.
  PhysicalField();
  // Copies the arguments; identity transform, shearness 0, paddings 0 and a
  // new, empty image container.
  PhysicalField(std::int32_t type, const std::string& name, const qz::ocr::OcrField& field,
                const FieldQuad& quadrangle);
  PhysicalField(const PhysicalField& other);
  PhysicalField& operator=(const PhysicalField& other);
  PhysicalField(PhysicalField&& other) noexcept = default;
  PhysicalField& operator=(PhysicalField&& other) noexcept = default;
  ~PhysicalField();

  std::int32_t& GetType() { return type_; }
  std::int32_t GetType() const { return type_; }
  std::string& GetName() { return name_; }
  const std::string& GetName() const { return name_; }
  qz::ocr::OcrField& GetOcrField() { return ocr_field_; }
  const qz::ocr::OcrField& GetOcrField() const { return ocr_field_; }
  // In zone-image pixels while a zone workflow holds the field; the zone
  // session then moves it to template coordinates.
  FieldQuad& GetQuadrangle() { return quadrangle_; }
  const FieldQuad& GetQuadrangle() const { return quadrangle_; }
  // Applied by the recognizer to the quadrangle's points.
  qz::geo::ProjectiveTransformF& GetTransform() { return transform_; }
  const qz::geo::ProjectiveTransformF& GetTransform() const { return transform_; }
  // The field's images; its lead overlay is the field image. May be empty.
  std::shared_ptr<qz::utils::ImageOverlaysContainer>& GetImage() { return image_; }
  const std::shared_ptr<qz::utils::ImageOverlaysContainer>& GetImage() const { return image_; }
  // Slant of the field's text.
  double& GetShearness() { return shearness_; }
  double GetShearness() const { return shearness_; }
  // Rows of margin above and below the content in the field image: the
  // content is the band between them, over the full width.
  std::int32_t& GetTopPadding() { return top_padding_; }
  std::int32_t GetTopPadding() const { return top_padding_; }
  std::int32_t& GetBottomPadding() { return bottom_padding_; }
  std::int32_t GetBottomPadding() const { return bottom_padding_; }

 private:
  std::int32_t type_ = kTextField;
  std::string name_;
  qz::ocr::OcrField ocr_field_;
  FieldQuad quadrangle_{};
  qz::geo::ProjectiveTransformF transform_;
  std::shared_ptr<qz::utils::ImageOverlaysContainer> image_;
  double shearness_ = 0.0;
  std::int32_t top_padding_ = 0;
  std::int32_t bottom_padding_ = 0;
};

// Fields by name, in byte-wise order of the names.
using PhysicalFieldMap = std::map<std::string, PhysicalField>;

}  // namespace qz::fpw
