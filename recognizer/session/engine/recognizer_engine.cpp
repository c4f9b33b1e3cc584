#include "recognizer/session/recognizer_engine.h"

#include "common/json_document.h"
#include "recognizer/session/field_queries.h"
#include "recognizer/session/recognizer_session.h"

namespace tolvex_internal {

namespace {

// The field queries the engine core asks of a session's settings.
class CollectionFieldQueries : public DocumentFieldQueries {
 public:
  explicit CollectionFieldQueries(std::shared_ptr<DocumentCollection> documents) : documents_(std::move(documents)) {}

  const std::set<std::string>& GetSupportedOutputFields(const std::string& document_type) const override {
    return tolvex_internal::GetSupportedOutputFields(*documents_, document_type);
  }
  const std::set<std::string>& GetSupportedForensicFields(const std::string& document_type) const override {
    return tolvex_internal::GetSupportedForensicFields(*documents_, document_type);
  }

 private:
  std::shared_ptr<DocumentCollection> documents_;
};

}  // namespace

TolvexRecognizerConcreteEngine::TolvexRecognizerConcreteEngine(const qz::yajl::Node&,
                                                               const qz::arch::FilePath& description) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(description);
  resources_ = std::make_shared<EngineResources>(qz::yajl::Node(document), description.GetDirectory());
  default_settings_.options["extractRawFields"] = "false";
  default_settings_.options["extractTemplateImages"] = "false";
  default_settings_.document_collection = std::make_shared<CollectionFieldQueries>(resources_->documents);
  default_settings_.enabled_document_types = resources_->documents->GetDocumentTypes();
}

DocumentInfo TolvexRecognizerConcreteEngine::GetDocumentInfo(const std::string& document_type) const {
  return tolvex_internal::GetDocumentInfo(*resources_->documents, document_type);
}

std::set<std::string> TolvexRecognizerConcreteEngine::GetSupportedOutputFields(
    const std::string& document_type) const {
  return default_settings_.document_collection->GetSupportedOutputFields(document_type);
}

std::set<std::string> TolvexRecognizerConcreteEngine::GetSupportedForensicFields(
    const std::string& document_type) const {
  return default_settings_.document_collection->GetSupportedForensicFields(document_type);
}

std::unique_ptr<TolvexRecognizerSession> TolvexRecognizerConcreteEngine::SpawnSession(
    const InternalSessionSettings& settings, ResultReporterInterface* reporter) const {
  return std::make_unique<TolvexRecognizerConcreteSession>(settings, reporter, resources_, spawner_);
}

}  // namespace tolvex_internal
