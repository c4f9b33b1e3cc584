#include "recognizer/session/tracker_update.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "recognizer/session/utils/common_session_settings.h"

namespace tolvex_internal {

namespace {

constexpr char kFront[] = ":front";
constexpr char kBack[] = ":back";

// The name of the other side of a two-sided template, or "" for a template
// of one side.
std::string OtherSide(const std::string& name) {
  std::string other = name;
  if (const std::size_t at = name.find(kFront); at != std::string::npos) {
    return other.replace(at, sizeof(kFront) - 1, kBack);
  }
  if (const std::size_t at = name.find(kBack); at != std::string::npos) {
    return other.replace(at, sizeof(kBack) - 1, kFront);
  }
  return {};
}

// Truncation toward zero into 32 bits; what does not fit (NaN included)
// sorts as the lowest place in the frame, so it never wins.
std::int32_t TruncatedMiddle(double a, double b) {
  const double middle = (a + b) * 0.5;
  if (!(middle > -2147483649.0 && middle < 2147483648.0)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(middle);
}

}  // namespace

void UpdateTracker(const SessionOptions& options, qz::doctracker::DocTrackerSession* doctracker_session_,
                   const EngineResources& resources, qz::tplfinder::TplFinderResult& finder_result,
                   std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays) {
  const PixImg& frame = overlays->GetLeadOverlayRef();
  if (doctracker_session_ == nullptr || !qz::utils::IsForensicsEnabled(options)) return;

  const qz::tplfinder::FrameFeatures& features = *finder_result.frame_features;
  std::int32_t frame_ind = 0;
  if (features.keypoints.empty()) {
    piximg::ImageGuard descr_guard;
    PixImg& descr_dummy = descr_guard.get();
    PIXIMG_CALL(piximg::SetupPrototype(descr_dummy, 1, 1, 1, TYP_UINT8));
    const features::KeyPointList dummy_keypoints(1);
    frame_ind = static_cast<std::int32_t>(doctracker_session_->PushFrame(frame, dummy_keypoints, descr_dummy, 1.0));
  } else {
    static const PixImg kNoDescriptors{};
    const PixImg& descriptors = features.images.empty() ? kNoDescriptors : features.images.front();
    frame_ind = static_cast<std::int32_t>(
        doctracker_session_->PushFrame(frame, features.keypoints, descriptors, features.roi_scale));
  }

  if (!finder_result.variants.empty()) {
    for (const qz::tplfinder::Template& found_template : finder_result.variants.front()) {
      const std::string other = OtherSide(found_template.type.str);
      if (!other.empty()) doctracker_session_->ResetDoc(other);
    }
    const std::set<std::string> enabled = resources.doctracker_enabled_templates;
    for (const qz::tplfinder::Template& found_template : finder_result.variants.front()) {
      if (enabled.count(found_template.type.str) == 0) continue;
      PIXIMG_CALL(doctracker_session_->AddPriorDocQuad(found_template.type.str, found_template.quad.quad,
                                                       found_template.Score(), frame_ind));
    }
  }

  PIXIMG_CALL(doctracker_session_->RunTracking());
  qz::doctracker::DocTrackerResult tracker_result;
  PIXIMG_CALL(doctracker_session_->GetDocTrackerResult(tracker_result, frame_ind));
  PIXIMG_CALL(AddTemplateToFirstVariant(finder_result, tracker_result));
}

int AddTemplateToFirstVariant(qz::tplfinder::TplFinderResult& finder_result,
                              qz::doctracker::DocTrackerResult& tracker_result) {
  if (tracker_result.empty()) return 0;
  if (finder_result.variants.empty()) finder_result.variants.emplace_back();
  for (const qz::doctracker::TrackedDocument& document : tracker_result) {
    qz::tplfinder::Template tracked;
    tracked.type.str = document.name + "_tracked";
    tracked.type.score = 1.0;
    tracked.quad.quad = document.quad;
    tracked.quad.score = document.score;
    finder_result.variants.front().push_back(std::move(tracked));
  }
  return 0;
}

void AnnotateFullyPresented(qz::tplfinder::TplFinderResult& finder_result,
                            std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays) {
  const PixImg& frame = overlays->GetLeadOverlayRef();
  const double width = frame.width;
  const double height = frame.height;
  const auto inside = [&](const qz::pnt2<double>& p) { return p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height; };
  for (auto& variant : finder_result.variants) {
    for (qz::tplfinder::Template& found : variant) {
      const MinQuad2d& q = found.quad.quad;
      const bool fully = inside(q.a) && inside(q.b) && inside(q.c) && inside(q.d);
      found.attributes["fully_presented"] = fully ? "true" : "false";
    }
  }
}

void AnnotateRotations(qz::tplfinder::TplFinderResult& finder_result,
                       std::shared_ptr<qz::utils::ImageOverlaysContainer>& overlays) {
  const PixImg& frame = overlays->GetLeadOverlayRef();
  for (auto& variant : finder_result.variants) {
    for (qz::tplfinder::Template& found : variant) {
      const MinQuad2d& q = found.quad.quad;
      const std::int32_t middles[4] = {TruncatedMiddle(q.a.y, q.b.y), TruncatedMiddle(q.b.y, q.c.y),
                                       TruncatedMiddle(q.c.y, q.d.y), TruncatedMiddle(q.d.y, q.a.y)};
      std::int32_t best = std::min(middles[0], frame.height);
      int turns = 0;
      for (int k = 1; k < 4; ++k) {
        if (middles[k] < best) {
          best = middles[k];
          turns = k;
        }
      }
      found.attributes["n90CCWrotations"] = std::to_string(turns);
    }
  }
}

}  // namespace tolvex_internal
