#pragma once
// All documents of one recognizer engine, by document name (the key of a
// description's single root member, which names a document group) and by
// document type (a type the group's postprocessing declares output fields
// for). Filled while the engine is built, before any session exists; then
// only read, by every session at once, without locks.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "recognizer/documents/document.h"

namespace tolvex_internal {

class DocumentCollection : public DocumentTemplateSource {
 public:
  DocumentCollection() = default;
  ~DocumentCollection() override = default;

  // The document described at the path, through the bundle's component cache
  // (a description named twice is loaded once). Its types are mapped to its
  // name (a later document declaring a type takes it over) and it is stored
  // under its name (replacing one of the same name). Loading errors
  // propagate and leave the collection as it was.
  void AddDocument(const qz::arch::FilePath& path);

  // The name itself when it is a document name (a document name wins over an
  // equal type), else the document name of the type; std::invalid_argument
  // "No such document in document collection: <name>" otherwise.
  const std::string& ResolveDocumentName(const std::string& name) const;
  const std::shared_ptr<Document>& GetDocumentGroup(const std::string& name) const;
  // Whether the name is a document name or type; never throws.
  bool HasDocument(const std::string& name) const;
  // Every document type, in byte-wise order.
  std::vector<std::string> GetDocumentTypes() const;
  // The template of the group of a document name or type: the errors of
  // GetDocumentGroup, std::out_of_range "map::at" for a template the group
  // does not hold.
  const DocumentTemplate& GetDocumentTemplate(const std::string& document_type,
                                              const std::string& template_name) const override;

 private:
  std::map<std::string, std::shared_ptr<Document>> documents_;
  std::map<std::string, std::string> document_types_;
};

}  // namespace tolvex_internal
