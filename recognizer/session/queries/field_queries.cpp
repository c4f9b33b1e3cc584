#include "recognizer/session/field_queries.h"

#include "recognizer/session/utils/common_session_settings.h"

namespace tolvex_internal {

namespace {

const std::set<std::string>& DisabledOf(const std::map<std::string, std::set<std::string>>& disabled,
                                        const DocumentCollection& documents, const std::string& document_type,
                                        const std::set<std::string>& empty, const char* operation) {
  return qz::utils::GetDocumentTypeFieldSet(disabled, document_type, operation, [&]() -> const std::set<std::string>* {
    return documents.HasDocument(documents.ResolveDocumentName(document_type)) ? &empty : nullptr;
  });
}

}  // namespace

const std::set<std::string>& GetSupportedOutputFields(const DocumentCollection& documents,
                                                      const std::string& document_type) {
  return documents.GetDocumentGroup(document_type)->GetDataPostprocessor()->GetSupportedOutputFields(document_type);
}

const std::set<std::string>& GetSupportedForensicFields(const DocumentCollection& documents,
                                                        const std::string& document_type) {
  return documents.GetDocumentGroup(document_type)->GetDataPostprocessor()->GetSupportedForensicFields(document_type);
}

const std::set<std::string>& GetDisabledFields(const std::map<std::string, std::set<std::string>>& disabled,
                                               const DocumentCollection& documents, const std::string& document_type,
                                               const std::set<std::string>& empty) {
  return DisabledOf(disabled, documents, document_type, empty, "GetDisabledFields");
}

const std::set<std::string>& GetDisabledForensicFields(
    const std::map<std::string, std::set<std::string>>& disabled, const DocumentCollection& documents,
    const std::string& document_type, const std::set<std::string>& empty) {
  return DisabledOf(disabled, documents, document_type, empty, "GetDisabledForensicFields");
}

DocumentInfo GetDocumentInfo(const DocumentCollection& documents, const std::string& document_type) {
  const Document& document = *documents.GetDocumentGroup(document_type);
  DocumentInfo info;
  info.name = document.GetName();
  info.description = document.GetDescription();
  info.has_rfid = document.GetHasRfid();
  info.prado_links = document.GetPradoLinks();
  info.template_names = document.GetTemplateNameSet();
  info.field_thresholds = document.GetCumulativeConfidenceThresholds();
  return info;
}

}  // namespace tolvex_internal
