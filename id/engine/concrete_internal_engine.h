#pragma once
// The internal engine over the document recognizer: Initialize loads the
// recognizer from the configuration's engine description and fills the
// per-document-type tables; sessions are spawned from the recognizer.

#include <atomic>
#include <memory>

#include "id/engine/internal_engine.h"
#include "id/recognizer_engine.h"

namespace qz::id {

class IdConcreteInternalEngine : public IdInternalEngine {
 public:
  // Without `defer_initialization` the recognizer loads here, and a failure
  // leaves no engine.
  IdConcreteInternalEngine(const BundleEngineConfiguration& configuration,
                           std::shared_ptr<BundleForensicsConfiguration> forensics, bool defer_initialization);
  ~IdConcreteInternalEngine() override;

  bool IsInitialized() const override { return initialized_.load(); }
  // A standard exception while loading becomes InternalException
  // "Initialize() of engine<name>: exception caught after initialization:
  // <message>"; the engine stays uninitialised and may be initialised again.
  void Initialize() override;
  // UninitializedObjectException "SpawnSession(): engine <name> is not
  // initialized" before Initialize.
  std::unique_ptr<IdSession> SpawnSession(std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
                                          std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings,
                                          std::unique_ptr<FileAnalysisSession> file_analysis_session) override;

 private:
  std::atomic<bool> initialized_{false};
  std::unique_ptr<tolvex_internal::TolvexRecognizerEngine> recognizer_;
};

}  // namespace qz::id
