#pragma once
// The geometry of one zone of one found template, prepared by the recognizer
// before it calls the zone's session: where the template lies on the frame
// (the template transform), how each band of the zone maps to a quadrangle on
// the frame, how large each band's rectified image is, and which document
// fields exist. It produces the rectified images lazily: a band container
// made a child of the frame container warps an overlay of the frame into the
// band's rectangle the first time that overlay is asked for.
//
// Band quadrangles run start-top, end-top, end-bottom, start-bottom for a
// band drawn left to right; a horizontal integer band (10, 50, 110, 50,
// thickness 20) is the rectangle (10, 40)-(110, 60) of 100 x 20 pixels.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/image_overlays_container.h"
#include "common/projective_transform.h"
#include "fpw/document_field.h"
#include "fpw/physical_field.h"
#include "piximg/pix_img.h"
#include "tplfinder/template_configuration.h"
#include "tplfinder/tplfinder_result.h"
#include "zpw/document_zone_configuration.h"

namespace qz::zpw {

// The images of a frame, a zone band or a field.
using FrameContainer = std::shared_ptr<qz::utils::ImageOverlaysContainer>;

class RoiExtractorInfo {
 public:
  RoiExtractorInfo();
  ~RoiExtractorInfo();

  // Makes `frame` the parent of `band` with band `band_index`'s warp as
  // generator (the band's width and height must be set); returns true. An
  // index past the bands is std::invalid_argument "Bad band index <i> for
  // zone <zone name>". The generator, asked for an overlay, throws
  // std::runtime_error "non-uint8 image in
  // Overlay::Parent::RoiExtractorInfo::ZoneImage\n" for a frame overlay that
  // is not 8-bit, std::invalid_argument "Cannot compute transform in
  // ZoneImage\n" for a degenerate band quadrangle, std::invalid_argument
  // "RoiExtractorInfo::ZoneImage: band <i> of zone <name> has no pixels
  // (<w>x<h>)" for an empty band size, and the call-failure text when the
  // warp fails. Detector overlays are sampled at the nearest pixel
  // with the band's background value outside the frame, the validity mask
  // bilinearly and then kept only where it was entirely inside the frame,
  // every other overlay bilinearly with white outside.
  bool ZoneImage(FrameContainer& band, const std::unique_ptr<DocumentZoneConfiguration>& zone, FrameContainer& frame,
                 std::size_t band_index, bool multithreading) const;
  // Makes `frame` the parent of `tpl_image` (sized by the caller) with the
  // template warp as generator, white outside the frame; a frame overlay that
  // is not 8-bit: std::runtime_error "non-uint8 image in
  // Overlay::Parent::RoiExtractor::ZoneImage\n".
  void TemplateImage(FrameContainer& tpl_image, FrameContainer& frame, bool multithreading) const;
  // Warps `frame` into the caller's allocated `destination` with the
  // template transform, white outside; a failing warp throws the
  // call-failure text.
  void FullImage(const PixImg& destination, const PixImg& frame) const;

  // Each band's quadrangle on the frame: integer bands, then relative ones,
  // mapped through the template transform; corners 0/1 and 2/3 swapped under
  // "flip_horizontally".
  std::vector<MinQuad2d> GetBandQuadrangles(const std::unique_ptr<DocumentZoneConfiguration>& zone) const;
  // The homography from the rectangle of the zone image onto band
  // `band_index`'s quadrangle in template coordinates (not flipped); false
  // when none exists (a degenerate band, an empty image). An index past the
  // bands is std::invalid_argument "Bad zone band index <i> for zone <name>".
  bool GetBandTransform(qz::geo::ProjectiveTransformD& result, const PixImg* zone_image,
                        const std::unique_ptr<DocumentZoneConfiguration>& zone, std::size_t band_index) const;
  // Fills the band sizes: "size_override" when set, else each band's length
  // by its thickness in template pixels, or, with "keep_original_resolution",
  // the size that keeps that aspect at the band's resolution on the frame.
  // A size that is not positive or does not fit 32 bits is
  // std::runtime_error "RoiExtractorInfo::ComputeBandSizes: zone <name> band
  // <i>: ..." (nothing is filled then).
  void ComputeBandSizes(const std::unique_ptr<DocumentZoneConfiguration>& zone);
  const std::vector<MinSize>& GetBandSizes() const { return band_sizes_; }
  void SetBandSizes(const std::vector<MinSize>& sizes) { band_sizes_ = sizes; }

  // The document's fields; the first registration of a name wins.
  void AddField(const std::string& name, const qz::fpw::DocumentField* field);
  bool HasField(const std::string& name) const;
  // std::out_of_range "map::at" for an unknown name.
  float GetFieldScale(const std::string& name) const;
  float GetFieldPpmm(const std::string& name) const;
  const std::map<std::string, const qz::fpw::DocumentField*>& GetFields() const { return fields_; }

  void SetTemplate(const qz::tplfinder::Template& tpl) { template_ = tpl; }
  const qz::tplfinder::Template& GetTemplate() const { return template_; }
  // Template pixels to frame pixels.
  void SetTemplateTransform(const qz::geo::ProjectiveTransformF& transform) { transform_ = transform; }
  const qz::geo::ProjectiveTransformF& GetTemplateTransform() const { return transform_; }
  // The base of relative bands when not zero in both components; else the
  // template size.
  void SetRelativeSize(const MinSize& size) { relative_size_ = size; }
  const MinSize& GetRelativeSize() const { return relative_size_; }
  void SetTemplateInfo(const std::shared_ptr<const qz::tplfinder::TemplateConfiguration>& info) { info_ = info; }
  const std::shared_ptr<const qz::tplfinder::TemplateConfiguration>& GetTemplateInfo() const { return info_; }

 private:
  // Band i in template coordinates (integer bands first), unflipped.
  MinQuad2d BandQuadInTemplate(const DocumentZoneConfiguration& zone, std::size_t index) const;
  MinSize RelativeBase() const;

  std::vector<MinSize> band_sizes_;
  std::map<std::string, const qz::fpw::DocumentField*> fields_;
  std::shared_ptr<const qz::tplfinder::TemplateConfiguration> info_;
  qz::geo::ProjectiveTransformF transform_;
  qz::tplfinder::Template template_;
  MinSize relative_size_{0, 0};
};

// The field quadrangle of a rectangle: (x, y), (x + w - 1, y),
// (x + w - 1, y + h - 1), (x, y + h - 1).
qz::fpw::FieldQuad RectToQuad(const MinRect& rect);
// The rectangle spanning a quadrangle's corners: width and height are the
// largest minus the smallest coordinate plus one.
MinRect QuadToRect(const qz::fpw::FieldQuad& quad);

}  // namespace qz::zpw
