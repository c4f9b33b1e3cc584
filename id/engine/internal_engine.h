#pragma once
// One configured document recognizer inside the engine, built from one engine
// configuration of the bundle. It serves a set of document types and answers,
// per document type, what the recognizer can produce; the answers come from
// tables that Initialize fills, and fail until then.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "id/engine/bundle_configuration.h"
#include "id/engine/bundle_forensics_configuration.h"
#include "id/engine/document_info_impl.h"
#include "id/file_analysis_session.h"
#include "id/id_feedback.h"
#include "id/id_session.h"
#include "id/id_session_settings.h"

namespace qz::id {

class IdInternalEngine {
 public:
  // Keeps a copy of the configuration; document types listed twice are kept
  // once. `forensics` may be empty.
  IdInternalEngine(const BundleEngineConfiguration& configuration,
                   std::shared_ptr<BundleForensicsConfiguration> forensics);
  virtual ~IdInternalEngine();
  IdInternalEngine(const IdInternalEngine&) = delete;
  IdInternalEngine& operator=(const IdInternalEngine&) = delete;

  // The engine for a configuration: only the type "tolvex_engine" exists
  // (InvalidStateException "IdInternalEngine::Create: unknown type of internal
  // engine: " + type otherwise). Without `defer_init` its recognizer loads
  // here.
  static std::unique_ptr<IdInternalEngine> Create(const BundleEngineConfiguration& configuration,
                                                  const std::shared_ptr<BundleForensicsConfiguration>& forensics,
                                                  bool defer_init);

  virtual bool IsInitialized() const = 0;
  // Loads the recognizer and fills the tables; returns at once when done
  // before. Callers serialise it (GetInitMutex).
  virtual void Initialize() = 0;
  // A new document session over this engine's recognizer; it takes the
  // settings and the file-analysis session over.
  virtual std::unique_ptr<IdSession> SpawnSession(
      std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
      std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings,
      std::unique_ptr<FileAnalysisSession> file_analysis_session) = 0;

  const std::string& GetName() const { return configuration_.name; }
  const BundleEngineConfiguration& GetConfiguration() const { return configuration_; }
  const std::set<std::string>& GetSupportedDocumentTypes() const { return supported_doctypes_; }
  // Held around a deferred Initialize.
  std::mutex& GetInitMutex() const { return init_mutex_; }

  // Each query fails with UninitializedObjectException before Initialize and
  // with InvalidKeyException for a document type the engine lacks.
  const IdDocumentInfoImpl& GetDocInfo(const std::string& document_type) const;
  const std::set<std::string>& GetSupportedFields(const std::string& document_type) const;
  const std::set<std::string>& GetSupportedForensicFields(const std::string& document_type) const;

 protected:
  std::set<std::string> supported_doctypes_;
  const BundleEngineConfiguration configuration_;
  std::shared_ptr<BundleForensicsConfiguration> forensics_;
  std::map<std::string, IdDocumentInfoImpl> document_infos_;
  std::map<std::string, std::set<std::string>> supported_fields_;
  std::map<std::string, std::set<std::string>> enabled_forensic_checks_;
  mutable std::mutex init_mutex_;
};

}  // namespace qz::id
