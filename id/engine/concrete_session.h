#pragma once
// The document recognition session: each frame runs through the recognizer
// session (inside a task arena of its own when the caller bounds its
// threads), and the recognizer's result is converted into the session's
// IdResult.
//
// Options read at construction: "computeMetrics", "ignoreInternalTerminality",
// "sessionTimeout" (seconds), "enableMultiThreading", "constrainMultiThreading"
// (a thread bound n, from 1 to the concurrency of the constructing thread's
// arena). Unusable values are ignored.

#include <memory>

#include <oneapi/tbb/task_arena.h>

#include "arch/process_watcher.h"
#include "id/engine/feedback_adapter.h"
#include "id/engine/session_impl.h"
#include "id/engine/session_metrics.h"
#include "id/file_analysis_session.h"
#include "id/id_session_settings.h"
#include "id/recognizer_session.h"

namespace qz::id {

class IdConcreteSession : public IdSessionImpl {
 public:
  IdConcreteSession(std::unique_ptr<tolvex_internal::TolvexRecognizerSession> internal_session,
                    std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
                    std::unique_ptr<i2e::Feedback> reporter,
                    const std::shared_ptr<qz::tolvex::FileAnalysisSettings>& file_analysis_settings,
                    std::unique_ptr<FileAnalysisSession> file_analysis_session);
  ~IdConcreteSession() override;

  const IdResult& GetCurrentResult() const override;
  bool IsResultTerminal() const override;

  const IdResult& ImplProcess(const common::Image& image) override;
  const IdResult& ImplProcess(const common::ByteString& data) override;
  void ImplReset() override;

  // For the engine's own inspection of a session's configuration.
  bool HasTaskArena() const { return arena_ != nullptr; }
  bool HasTimeLimit() const { return watcher_ != nullptr; }
  bool ComputesMetrics() const { return compute_metrics_; }
  bool IgnoresInternalTerminality() const { return ignore_internal_terminality_; }
  SessionMetrics& GetMetrics() { return metrics_; }

 private:
  template <typename Step>
  void RunInArena(Step& step);
  void ConvertResult(const tolvex_internal::RecognitionResult& internal,
                     const FileAnalysisResult& file_analysis);
  void RestartMetrics();

  std::unique_ptr<FileAnalysisSession> file_analysis_session_;
  std::unique_ptr<tolvex_internal::TolvexRecognizerSession> internal_session_;
  std::unique_ptr<IdSessionSettings> settings_;
  IdFeedback* feedback_;
  std::unique_ptr<i2e::Feedback> reporter_;
  std::unique_ptr<qz::arch::ProcessWatcher> watcher_;
  IdResult result_;
  SessionMetrics metrics_;
  bool compute_metrics_;
  bool ignore_internal_terminality_;
  std::unique_ptr<oneapi::tbb::task_arena> arena_;
};

}  // namespace qz::id
