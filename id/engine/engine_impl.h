#pragma once
// The recognition engine over a configuration bundle: a folder whose
// description file is named with the extension "json", or a ZIP archive whose
// "tolvex.json" names the description inside it. Construction loads the
// bundle whole (or defers the recognizers to the first session); afterwards
// the engine is read-only and shared by all request threads, except for the
// deferred initialisation of internal engines and lazily loaded components,
// each under its own lock.

#include <map>
#include <memory>
#include <string>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "id/engine/file_analysis_settings.h"
#include "id/engine/internal_engine.h"
#include "id/engine/session_settings_impl.h"
#include "id/id_engine.h"

namespace qz::id {

class IdEngineImpl : public IdEngine {
 public:
  // Errors: on the folder path every std::exception becomes std::runtime_error
  // "Failed to initialize IdEngine: " + message; on the archive path
  // InternalException "Failed to initialize IdEngine: " + message ("invalid
  // internal buffer" for an empty file), or "Failed to configure IdEngine:
  // failed to get bundle mainfile name from tolvex.json: " + message. The
  // engine's own exceptions pass through unchanged.
  IdEngineImpl(const char* config_path, bool lazy, int init_concurrency, bool defer_init, bool with_file_analysis);
  ~IdEngineImpl() override;
  IdEngineImpl(const IdEngineImpl&) = delete;
  IdEngineImpl& operator=(const IdEngineImpl&) = delete;

  IdSessionSettings* CreateSessionSettings() const override;
  IdSession* SpawnSession(const IdSessionSettings& settings, IdFeedback* feedback) const override;
  IdFileAnalysisSessionSettings* CreateFileAnalysisSessionSettings() const override;
  IdFileAnalysisSession* SpawnFileAnalysisSession(const IdFileAnalysisSessionSettings& settings) const override;
  IdFaceSessionSettings* CreateFaceSessionSettings() const override;
  IdFaceSession* SpawnFaceSession(const IdFaceSessionSettings& settings, IdFaceFeedback* feedback) const override;
  IdFieldProcessingSessionSettings* CreateFieldProcessingSessionSettings() const override;
  IdFieldProcessingSession* SpawnFieldProcessingSession(
      const IdFieldProcessingSessionSettings& settings) const override;
  IdVideoAuthenticationSessionSettings* CreateVideoAuthenticationSessionSettings() const override;
  IdVideoAuthenticationSession* SpawnVideoAuthenticationSession(const IdVideoAuthenticationSessionSettings& settings,
                                                                IdVideoAuthenticationCallbacks* callbacks,
                                                                IdFeedback* document_feedback,
                                                                IdFaceFeedback* face_feedback) const override;

  // The one internal engine of the settings' current mode that serves every
  // document type they enable: the first by name. Errors:
  // InvalidStateException "At least one document type must be enabled in
  // settings", NotSupportedException "Found no single engine ..." (listing
  // every engine with its mode and document types), InternalException for an
  // empty engine slot and, with "Error while trying to select suitable
  // internal engine: ", for any standard exception.
  IdInternalEngine& SelectInternalEngine(const IdSessionSettings& settings) const;

  const std::map<std::string, std::unique_ptr<IdInternalEngine>>& GetInternalEngines() const {
    return internal_engines_;
  }
  const IdSessionSettingsImpl& GetDefaultSessionSettings() const { return default_session_settings_; }

  // The name of the bundle description inside an archive: the string member
  // "bundle_filename" of the descriptor file.
  static std::string GetBundleMainFileName(const arch::FilePath& descriptor);

 private:
  void Init(const arch::FilePath& bundle_file, bool lazy, int init_concurrency, bool defer_init,
            bool with_file_analysis);
  void InitOptionalResources(const arch::FilePath& bundle_file, bool with_file_analysis);

  std::shared_ptr<arch::ComponentStorage> component_storage_;
  std::map<std::string, std::unique_ptr<IdInternalEngine>> internal_engines_;
  IdSessionSettingsImpl default_session_settings_;
  std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings_;
};

}  // namespace qz::id
