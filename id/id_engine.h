#pragma once
// The recognition engine: built once from a configuration bundle, it hands
// out session settings and spawns sessions of five kinds. Every object that a
// Create or Spawn operation returns belongs to the caller.

#include "id/id_feedback.h"
#include "id/id_file_analysis_session_settings.h"
#include "id/id_session.h"
#include "id/id_session_settings.h"

namespace qz::id {

class IdFileAnalysisSession;
class IdFaceSessionSettings;
class IdFaceSession;
class IdFaceFeedback;
class IdFieldProcessingSessionSettings;
class IdFieldProcessingSession;
class IdVideoAuthenticationSessionSettings;
class IdVideoAuthenticationSession;
class IdVideoAuthenticationCallbacks;

class IdEngine {
 public:
  virtual ~IdEngine() = default;

  virtual IdSessionSettings* CreateSessionSettings() const = 0;
  // `feedback` may be null; it is not owned and must outlive the session.
  virtual IdSession* SpawnSession(const IdSessionSettings& settings,
                                  IdFeedback* feedback) const = 0;
  virtual IdFileAnalysisSessionSettings* CreateFileAnalysisSessionSettings() const = 0;
  virtual IdFileAnalysisSession* SpawnFileAnalysisSession(
      const IdFileAnalysisSessionSettings& settings) const = 0;
  virtual IdFaceSessionSettings* CreateFaceSessionSettings() const = 0;
  virtual IdFaceSession* SpawnFaceSession(const IdFaceSessionSettings& settings,
                                          IdFaceFeedback* feedback) const = 0;
  virtual IdFieldProcessingSessionSettings* CreateFieldProcessingSessionSettings() const = 0;
  virtual IdFieldProcessingSession* SpawnFieldProcessingSession(
      const IdFieldProcessingSessionSettings& settings) const = 0;
  virtual IdVideoAuthenticationSessionSettings* CreateVideoAuthenticationSessionSettings()
      const = 0;
  virtual IdVideoAuthenticationSession* SpawnVideoAuthenticationSession(
      const IdVideoAuthenticationSessionSettings& settings,
      IdVideoAuthenticationCallbacks* callbacks, IdFeedback* document_feedback,
      IdFaceFeedback* face_feedback) const = 0;

  // Builds the engine from the bundle at `config_path`. `lazy` is the default
  // component-loading preference, `init_concurrency` how many internal engines
  // are built at once (1 one after another, 0 or less the task library
  // chooses), `defer_init` postpones loading the recognizers until the first
  // session is spawned. Every error of the construction reaches the caller,
  // and nothing is left behind.
  static IdEngine* Create(const char* config_path, bool lazy = true, int init_concurrency = 0,
                          bool defer_init = false);
  // This library holds no compiled-in bundle: always InternalException.
  static IdEngine* CreateFromEmbeddedBundle(bool lazy = true, int init_concurrency = 0,
                                            bool defer_init = false);
  // The library version, a constant text; needs no engine.
  static const char* GetVersion();
};

}  // namespace qz::id
