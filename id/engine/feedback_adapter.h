#pragma once
// The reporter that a document session gives its recognizer session: it turns
// the recognizer's intermediate records into the public classes and hands
// them to the client's feedback, and, with session metrics on, accounts the
// time spent in client callbacks.

#include "id/engine/session_metrics.h"
#include "id/id_feedback.h"
#include "id/result_reporter.h"

namespace qz::id::i2e {

class Feedback : public tolvex_internal::ResultReporterInterface {
 public:
  // `client` is not owned and may be null.
  explicit Feedback(IdFeedback* client);
  ~Feedback() override;

  // Not owned; null until metrics are on.
  void SetMetrics(SessionMetrics* metrics);

  void SnapshotRejected() override;
  void FeedbackReceived(const std::map<std::string, MinQuad2d>& quadrangles) override;
  void DocumentMatched(const std::vector<tolvex_internal::MatchResult>& matches) override;
  void DocumentSegmented(const tolvex_internal::SegmentationResults& segmentations) override;
  void SnapshotProcessed(const tolvex_internal::RecognitionResult& result, bool terminal,
                         bool also_terminal) override;

 private:
  template <typename Forward>
  void Report(Forward forward);

  IdFeedback* client_;
  SessionMetrics* metrics_;
};

}  // namespace qz::id::i2e
