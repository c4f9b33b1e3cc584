// The zone checks: whether a band lies inside the frame (validity), whether a
// finger covers it (on the whole band, then on the returned text and image
// fields) and whether glare covers it (highlight). Each reads overlays of the
// band container and writes a verdict; none rejects anything itself.
//
// Mask totals are 64-bit sums of the masks' samples, so a band of any size is
// judged right; a band without pixels is an error, never a ratio that is not
// a number.

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "piximg/binarize.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/merge_image.h"
#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/sample_sums.h"
#include "zpw/zone_processing_workflow.h"

namespace qz::zpw {

namespace {

using qz::fpw::PhysicalField;
using qz::utils::OverlayType;

// The sum of all samples of a one-channel byte mask.
std::uint64_t MaskTotal(const PixImg& mask) {
  std::uint64_t total = 0;
  PIXIMG_CALL(piximg::SumSamples<std::uint8_t>(mask, total));
  return total;
}

void RequirePixels(const PixImg& mask, const DocumentZoneConfiguration& zone, const char* check) {
  if (static_cast<std::int64_t>(mask.width) * mask.height <= 0) {
    throw std::runtime_error(std::string("ZoneProcessingWorkflowSession::") + check + ": zone " +
                             zone.GetZoneName() + " has a band without pixels");
  }
}

bool IsTextOrImage(const PhysicalField& field) {
  return field.GetType() == PhysicalField::kTextField || field.GetType() == PhysicalField::kImageField;
}

// The bounding box of the quadrangle clipped to width x height, as
// [left, right) x [top, bottom).
struct Box {
  std::int64_t left, top, right, bottom;
};

Box ClippedBox(const qz::fpw::FieldQuad& q, std::int64_t width, std::int64_t height) {
  const std::int64_t min_x = std::min({q.a.x, q.b.x, q.c.x, q.d.x});
  const std::int64_t max_x = std::max({q.a.x, q.b.x, q.c.x, q.d.x});
  const std::int64_t min_y = std::min({q.a.y, q.b.y, q.c.y, q.d.y});
  const std::int64_t max_y = std::max({q.a.y, q.b.y, q.c.y, q.d.y});
  return {std::max<std::int64_t>(0, std::min(min_x, width)), std::max<std::int64_t>(0, std::min(min_y, height)),
          std::min(width, std::max<std::int64_t>(0, max_x) + 1), std::min(height, std::max<std::int64_t>(0, max_y) + 1)};
}

}  // namespace

void ZoneProcessingWorkflowSession::CheckValidityZone_(std::string& verdict, FrameContainer& band,
                                                       const std::unique_ptr<DocumentZoneConfiguration>& zone) const {
  if (!(zone->GetValidityFraction() > 0.0) || !IsForensicsEnabled()) return;
  // The whole-frame container of the "use_source_image" mode has no parent
  // to cut a validity mask from: the check is off then, as the others are.
  if (!band->IsAvailable(OverlayType::MASK)) return;
  const PixImg& mask = band->GetRef(OverlayType::MASK);
  RequirePixels(mask, *zone, "CheckValidityZone_");
  const std::uint64_t inside = MaskTotal(mask) / 255;
  const float ratio =
      static_cast<float>(inside) / (static_cast<float>(mask.height) * static_cast<float>(mask.width));
  verdict = ratio <= zone->GetValidityFraction() ? "false" : "true";
}

void ZoneProcessingWorkflowSession::CheckFingerInZone_(std::string& verdict, PixImg& finger_mask,
                                                       FrameContainer& band,
                                                       const std::unique_ptr<DocumentZoneConfiguration>& zone) const {
  if (zone->GetOutputFingerFieldName().empty() || !IsForensicsEnabled()) return;
  if (!band->IsAvailable(OverlayType::FINGERS_DETECTOR)) return;
  const PixImg& fingers = band->GetRef(OverlayType::FINGERS_DETECTOR);
  PIXIMG_CALL(piximg::ClonePrototype(finger_mask, fingers, AO_PREALLOCATED));
  const std::uint8_t finger_level = 200;
  CORE_CALL(BinarizeSimpleImage(&finger_mask, &fingers, &finger_level, false));
  RequirePixels(finger_mask, *zone, "CheckFingerInZone_");
  const std::uint64_t covered = MaskTotal(finger_mask) / 255;
  const double ratio =
      static_cast<double>(covered) / (static_cast<double>(finger_mask.height) * static_cast<double>(finger_mask.width));
  verdict = ratio <= zone->GetFingerFraction() ? "false" : "true";
}

void ZoneProcessingWorkflowSession::CheckFingerInFields_(std::string& verdict, const PixImg& finger_mask,
                                                         FrameContainer&,
                                                         const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                                         const qz::fpw::PhysicalFieldMap& fields) const {
  if (verdict != "true" || zone->GetMinFieldCount() == 0) return;
  if (piximg::AssureImageIsAllocated<CT_INFO>(finger_mask) != 0 || !IsImageNonEmpty(finger_mask)) return;
  const std::size_t count = static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [](const auto& entry) { return IsTextOrImage(entry.second); }));
  if (count < zone->GetMinFieldCount()) return;

  const std::int64_t width = finger_mask.width, height = finger_mask.height;
  piximg::ImageGuard quads_src_guard, quads_dil_guard;
  PixImg& quads_src_img = quads_src_guard.get();
  PixImg& quads_dil_img = quads_dil_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(quads_src_img, finger_mask, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::ZeroFill<uint8_t>(quads_src_img));
  const std::uint8_t white = 255;
  for (const auto& [name, field] : fields) {
    if (!IsTextOrImage(field)) continue;
    const Box box = ClippedBox(field.GetQuadrangle(), width, height);
    if (box.left >= box.right || box.top >= box.bottom) continue;
    PixImg region{};
    PIXIMG_CALL(piximg::GetRegion(region, quads_src_img, static_cast<int>(box.left), static_cast<int>(box.top),
                                  static_cast<int>(box.right - box.left), static_cast<int>(box.bottom - box.top)));
    PIXIMG_CALL(piximg::Fill<uint8_t>(region, &white));
  }
  PIXIMG_CALL(piximg::ClonePrototype(quads_dil_img, quads_src_img, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::MorphDilate<uint8_t, BO_SYMMETRIC>(quads_dil_img, quads_src_img, 15, 10));
  CORE_CALL(MergeImage(&quads_dil_img, &quads_dil_img, &finger_mask, BIOP_AND));
  if (MaskTotal(quads_dil_img) == 0) verdict = "false";
}

void ZoneProcessingWorkflowSession::CheckHighlightInZone_(std::string& verdict, FrameContainer& band,
                                                          const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                                          const qz::tplfinder::Template& tpl) const {
  const HighlightRejectionType rejection = zone->GetHighlightRejectionType();
  if (rejection == HIGHLIGHT_REJECTION_NO || !IsForensicsEnabled()) return;
  if (!band->IsAvailable(OverlayType::HIGHLIGHT_DETECTOR)) return;
  if (zone->GetUseSourceImage()) {
    throw std::runtime_error(
        "Highligh rejection is not inplemented             for use_source_image mode of zone processing 8(");
  }
  // A frame whose brightness is out of scale is not judged for glare.
  const auto brightness = tpl.attributes.find("brt_off_scale");
  if (brightness != tpl.attributes.end() && brightness->second == "true") {
    verdict = "false";
    return;
  }
  const PixImg& highlight = band->GetRef(OverlayType::HIGHLIGHT_DETECTOR);
  const PixImg& validity = band->GetRef(OverlayType::MASK);
  piximg::ImageGuard mask_guard, level_guard;
  PixImg& mask = mask_guard.get();
  PixImg& at_level = level_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(mask, highlight, AO_PREALLOCATED));
  // Only glare inside the frame counts.
  CORE_CALL(MergeImage(&mask, &highlight, &validity, BIOP_AND));
  const std::uint8_t level = rejection == HIGHLIGHT_REJECTION_CORE ? 255 : 127;
  PIXIMG_CALL(piximg::ClonePrototype(at_level, mask, AO_PREALLOCATED));
  CORE_CALL(BinarizeSimpleImage(&at_level, &mask, &level, false));
  CORE_CALL(MergeImage(&mask, &mask, &at_level, BIOP_AND));
  RequirePixels(mask, *zone, "CheckHighlightInZone_");
  const std::uint64_t sum = MaskTotal(mask);
  const float ratio = static_cast<float>(sum) /
                      (static_cast<float>(mask.height) * 255.0f * static_cast<float>(mask.width));
  verdict = ratio <= zone->GetAcceptableHighlightFraction() ? "false" : "true";
}

}  // namespace qz::zpw
