// The zone session base: the band loop of Process, the merge of one band's
// fields (ProcessZone), the forwarder between the two ProcessCroppedZone
// forms and the feedback channel.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "common/plane_transform.h"
#include "piximg/record.h"
#include "zpw/internal/band_geometry.h"
#include "zpw/zone_processing_workflow.h"

namespace qz::zpw {

namespace {

using qz::fpw::PhysicalField;
using qz::fpw::PhysicalFieldMap;
using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;

// A workflow rejects a band by a cumulative confidence below this; a trail
// that is not a number rejects it too.
constexpr float kRejectionConfidence = 1e-8f;

bool OptionIsTrue(const qz::fpw::SessionOptionsPtr& options, const char* key, bool when_absent) {
  if (!options) return when_absent;
  const auto found = options->find(key);
  if (found == options->end()) return when_absent;
  return found->second == "true";
}

// The band image was cut mirrored: x becomes width - x.
void MirrorFields(PhysicalFieldMap& fields, std::int32_t width) {
  for (auto& [name, field] : fields) {
    qz::fpw::FieldQuad& q = field.GetQuadrangle();
    for (qz::pnt2<std::int32_t>* corner : {&q.a, &q.b, &q.c, &q.d}) {
      const std::int64_t x = std::int64_t{width} - corner->x;
      if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error("ZoneProcessingWorkflowSession::Process: field '" + name +
                                 "' has a corner that cannot be mirrored");
      }
      corner->x = static_cast<std::int32_t>(x);
    }
  }
}

}  // namespace

ZoneProcessingWorkflowSession::ZoneProcessingWorkflowSession(const qz::fpw::SessionOptionsPtr& options,
                                                             ForensicFeaturesPtr forensic_features)
    : options_(options), forensic_features_(std::move(forensic_features)) {}

ZoneProcessingWorkflowSession::~ZoneProcessingWorkflowSession() = default;

bool ZoneProcessingWorkflowSession::IsMultithreadingEnabled() const {
  return OptionIsTrue(options_, "enableMultiThreading", true);
}

bool ZoneProcessingWorkflowSession::IsForensicsEnabled() const {
  return OptionIsTrue(options_, "enableForensics", false);
}

void ZoneProcessingWorkflowSession::ProcessCroppedZone(PhysicalFieldMap& fields,
                                                       const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                                       FrameContainer& image, qz::ocr::ConfidenceInfo& confidence,
                                                       qz::tplfinder::Template& tpl, const RoiExtractorInfo&) {
  ProcessCroppedZone(fields, zone, image, confidence, tpl);
}

void ZoneProcessingWorkflowSession::Process(PhysicalFieldMap& fields, FrameContainer& frame,
                                            const RoiExtractorInfo& roi,
                                            const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                            qz::tplfinder::Template& tpl) {
  const bool multithreading = IsMultithreadingEnabled();
  const std::vector<MinSize>& sizes = roi.GetBandSizes();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    FrameContainer band = ImageOverlaysContainer::Create();
    band->SetSize(sizes[i].width, sizes[i].height);
    if (!zone->GetUseSourceImage()) {
      std::string lead_name = zone->GetLeadSpectrumType();
      if (zone->GetReduceImageChannels()) lead_name += "_grayscale";
      const OverlayType lead = ImageOverlaysContainer::GetOvTypeByImgProcType(lead_name);
      band->SetLeadOverlayType(lead);
      // A zone led by a layer the frame lacks (say "uv" on a visible-light
      // frame) contributes nothing for the band.
      if (!roi.ZoneImage(band, zone, frame, i, multithreading) || !band->IsAvailable(lead)) continue;
    }

    std::string validity_verdict, finger_verdict, highlight_verdict;
    piximg::ImageGuard finger_mask;
    CheckValidityZone_(validity_verdict, band, zone);
    CheckFingerInZone_(finger_verdict, finger_mask.get(), band, zone);
    CheckHighlightInZone_(highlight_verdict, band, zone, tpl);

    FrameContainer& image = zone->GetUseSourceImage() ? frame : band;
    PhysicalFieldMap local;
    qz::ocr::ConfidenceInfo confidence;
    ProcessCroppedZone(local, zone, image, confidence, tpl, roi);

    // The finger mask is in the band image's pixels, as the returned
    // quadrangles still are before they are mirrored back.
    CheckFingerInFields_(finger_verdict, finger_mask.get(), band, zone, local);
    if (zone->GetFlipHorizontally()) MirrorFields(local, sizes[i].width);

    if (!finger_verdict.empty()) {
      fields[zone->GetOutputFingerFieldName()] =
          PhysicalField(PhysicalField::kValueField, zone->GetTemplateName(),
                        qz::ocr::OcrField(qz::ocr::OcrString(finger_verdict), qz::ocr::ConfidenceInfo()),
                        qz::fpw::FieldQuad{});
    }
    ProcessZone(local, fields, image, roi, zone->GetZoneName(), static_cast<int>(i), confidence, zone,
                highlight_verdict, finger_verdict, validity_verdict);
  }
}

bool ZoneProcessingWorkflowSession::ProcessZone(PhysicalFieldMap& local, PhysicalFieldMap& fields,
                                                FrameContainer& image, const RoiExtractorInfo& roi,
                                                const std::string& zone_name, int band_index,
                                                const qz::ocr::ConfidenceInfo& confidence,
                                                const std::unique_ptr<DocumentZoneConfiguration>& zone,
                                                const std::string& highlight_verdict,
                                                const std::string& finger_verdict,
                                                const std::string& validity_verdict) {
  if (!(confidence.GetCumulativeConfidence() >= kRejectionConfidence)) return false;

  const std::set<std::string> supported = GetZoneSupportedFields();
  for (const auto& entry : local) {
    if (supported.count(entry.first) == 0) {
      throw std::runtime_error("ZoneProcessingWorkflowSession::ProcessZone: returned field '" + entry.first +
                               "\" which is not present in GetZoneSupportedFields()");
    }
  }

  if (band_index < 0) {
    throw std::invalid_argument("Bad zone band index " + std::to_string(band_index) + " for zone " + zone_name);
  }
  // The size of the zone image, which a workflow that never read the band
  // leaves uncomputed.
  const MinSize size = internal::ContainerImageSize(*image);
  PixImg zone_image{};
  zone_image.width = size.width;
  zone_image.height = size.height;
  qz::geo::ProjectiveTransformD band_transform;
  if (!roi.GetBandTransform(band_transform, &zone_image, zone, static_cast<std::size_t>(band_index))) return false;

  for (auto& [name, field] : local) {
    std::map<std::string, std::string>& attributes = field.GetOcrField().attributes;
    if (!finger_verdict.empty()) attributes["finger_is_found"] = finger_verdict;
    if (!validity_verdict.empty()) attributes["zone_is_valid"] = validity_verdict;
    if (!highlight_verdict.empty()) attributes["hlt_is_found"] = highlight_verdict;
    if (field.GetType() != PhysicalField::kValueField && !zone->GetUseSourceImage()) {
      qz::fpw::FieldQuad& q = field.GetQuadrangle();
      for (qz::pnt2<std::int32_t>* corner : {&q.a, &q.b, &q.c, &q.d}) {
        const qz::pnt2<double> mapped = band_transform.MapPoint({static_cast<double>(corner->x),
                                                                 static_cast<double>(corner->y)});
        const auto x = internal::RoundToInt32(mapped.x);
        const auto y = internal::RoundToInt32(mapped.y);
        if (!x || !y) {
          throw std::runtime_error("ZoneProcessingWorkflowSession::ProcessZone: field '" + name + "' of zone " +
                                   zone_name + " does not map into template coordinates");
        }
        *corner = {*x, *y};
      }
      field.GetTransform() = roi.GetTemplateTransform();
    }
    // The first field of a name stays: an earlier band's, or the finger
    // field.
    fields.try_emplace(name, std::move(field));
  }
  return true;
}

void ZoneProcessingWorkflowSession::ResetFeedback() { feedback_ = std::make_shared<ZoneFeedback>(); }

std::shared_ptr<ZoneFeedback> ZoneProcessingWorkflowSession::GetFeedback() {
  if (feedback_) {
    for (auto& entry : *feedback_) entry.second = qz::geo::TransformQuadrangle(feedback_transform_, entry.second);
  }
  return feedback_;
}

}  // namespace qz::zpw
