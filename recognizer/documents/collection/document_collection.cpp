#include "recognizer/documents/document_collection.h"

#include <stdexcept>

namespace tolvex_internal {

void DocumentCollection::AddDocument(const qz::arch::FilePath& path) {
  const std::shared_ptr<Document> document = path.GetComponent<Document>();
  const DataPostprocessor& postprocessor = *document->GetDataPostprocessor();
  const std::string& name = postprocessor.GetDocumentName();
  for (const std::string& type : postprocessor.GetDocumentTypes()) document_types_[type] = name;
  documents_[name] = document;
}

const std::string& DocumentCollection::ResolveDocumentName(const std::string& name) const {
  if (documents_.count(name) != 0) return documents_.find(name)->first;
  const auto type = document_types_.find(name);
  if (type == document_types_.end()) {
    throw std::invalid_argument("No such document in document collection: " + name);
  }
  return type->second;
}

const std::shared_ptr<Document>& DocumentCollection::GetDocumentGroup(const std::string& name) const {
  return documents_.find(ResolveDocumentName(name))->second;
}

bool DocumentCollection::HasDocument(const std::string& name) const {
  return documents_.count(name) != 0 || document_types_.count(name) != 0;
}

std::vector<std::string> DocumentCollection::GetDocumentTypes() const {
  std::vector<std::string> types;
  types.reserve(document_types_.size());
  for (const auto& entry : document_types_) types.push_back(entry.first);
  return types;
}

const DocumentTemplate& DocumentCollection::GetDocumentTemplate(const std::string& document_type,
                                                                const std::string& template_name) const {
  return *GetDocumentGroup(document_type)->GetTemplate(template_name);
}

}  // namespace tolvex_internal
