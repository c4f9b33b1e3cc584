#pragma once
// One configured document recognizer inside the engine. It recognises a set of
// document types and answers, per document type, what the recognizer can
// produce; the answers come from tables that Initialize fills, and fail until
// then.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "id/file_analysis_session.h"
#include "id/id_document_info_impl.h"
#include "id/id_feedback.h"
#include "id/id_session.h"
#include "id/id_session_settings.h"

namespace qz::id {

class IdInternalEngine {
 public:
  // Document types listed twice are kept once.
  IdInternalEngine(std::string name, const std::vector<std::string>& document_types);
  virtual ~IdInternalEngine();
  IdInternalEngine(const IdInternalEngine&) = delete;
  IdInternalEngine& operator=(const IdInternalEngine&) = delete;

  virtual bool IsInitialized() const = 0;
  virtual void Initialize() = 0;
  // A new document session over this engine's recognizer; it takes the
  // settings and the file-analysis session over.
  virtual std::unique_ptr<IdSession> SpawnSession(
      std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
      std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings,
      std::unique_ptr<FileAnalysisSession> file_analysis_session) = 0;

  const std::string& GetName() const { return name_; }
  const std::set<std::string>& GetSupportedDocumentTypes() const { return supported_doctypes_; }

  // Each query fails with UninitializedObjectException before Initialize and
  // with InvalidKeyException for a document type the engine lacks.
  const IdDocumentInfoImpl& GetDocInfo(const std::string& document_type) const;
  const std::set<std::string>& GetSupportedFields(const std::string& document_type) const;
  const std::set<std::string>& GetSupportedForensicFields(const std::string& document_type) const;

 protected:
  std::set<std::string> supported_doctypes_;
  std::string name_;
  std::map<std::string, IdDocumentInfoImpl> document_infos_;
  std::map<std::string, std::set<std::string>> supported_fields_;
  std::map<std::string, std::set<std::string>> enabled_forensic_checks_;
  std::mutex init_mutex_;
};

}  // namespace qz::id
