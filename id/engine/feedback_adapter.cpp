#include "id/engine/feedback_adapter.h"

#include "id/engine/field_converters.h"
#include "id/quadrangles_map.h"

namespace qz::id::i2e {

Feedback::Feedback(IdFeedback* client) : client_(client), metrics_(nullptr) {}

Feedback::~Feedback() = default;

void Feedback::SetMetrics(SessionMetrics* metrics) { metrics_ = metrics; }

// The time of a forwarding operation, conversion included, counts as callback
// overhead. A failing conversion or callback adds nothing.
template <typename Forward>
void Feedback::Report(Forward forward) {
  if (metrics_ != nullptr) {
    metrics_->BeginCallback();
  } else if (client_ == nullptr) {
    return;
  }
  if (client_ != nullptr) forward(*client_);
  if (metrics_ != nullptr) metrics_->EndCallback();
}

void Feedback::SnapshotRejected() {}

void Feedback::FeedbackReceived(const std::map<std::string, MinQuad2d>& quadrangles) {
  Report([&](IdFeedback& client) {
    common::QuadranglesMap map;
    for (const auto& [name, q] : quadrangles) {
      map.SetQuadrangle(name.c_str(),
                        common::Quadrangle(common::Point(q.a.x, q.a.y), common::Point(q.b.x, q.b.y),
                                           common::Point(q.c.x, q.c.y),
                                           common::Point(q.d.x, q.d.y)));
    }
    client.QuadranglesFound(map);
  });
}

void Feedback::DocumentMatched(const std::vector<tolvex_internal::MatchResult>& matches) {
  Report([&](IdFeedback& client) {
    for (const IdTemplateDetectionResult& detection : ConvertTemplateDetectionResults(matches)) {
      client.TemplateDetected(detection);
    }
  });
}

void Feedback::DocumentSegmented(const tolvex_internal::SegmentationResults& segmentations) {
  Report([&](IdFeedback& client) {
    for (const IdTemplateSegmentationResult& segmentation :
         ConvertTemplateSegmentationResults(segmentations)) {
      client.TemplateSegmented(segmentation);
    }
  });
}

void Feedback::SnapshotProcessed(const tolvex_internal::RecognitionResult& result, bool terminal,
                                 bool also_terminal) {
  static_cast<void>(result);
  static_cast<void>(terminal);
  static_cast<void>(also_terminal);
}

}  // namespace qz::id::i2e
