#pragma once
// What the recognizer engine answers per document type: the output and
// forensic fields of the type, the fields disabled for it, and the
// description of its document.
// The engine keeps the maps of disabled fields; these read them with the
// document collection.

#include <map>
#include <set>
#include <string>

#include "id/recognizer_engine.h"
#include "recognizer/documents/document_collection.h"

namespace tolvex_internal {

// The output fields that the type's document postprocessing produces; the
// collection's std::invalid_argument "No such document in document
// collection: <type>" for an unknown type, and the postprocessing stage's own
// error for a type it does not produce. Valid as long as the collection.
const std::set<std::string>& GetSupportedOutputFields(const DocumentCollection& documents,
                                                      const std::string& document_type);
// The forensic check fields likewise.
const std::set<std::string>& GetSupportedForensicFields(const DocumentCollection& documents,
                                                        const std::string& document_type);

// The disabled fields of the type: its entry of `disabled` when there is one
// (even for a type the collection does not know), else `empty` for a type
// or group the collection holds; otherwise std::invalid_argument
// "GetDisabledFields: no such document type: <type>" (the collection's own
// error for a name it cannot resolve).
const std::set<std::string>& GetDisabledFields(const std::map<std::string, std::set<std::string>>& disabled,
                                               const DocumentCollection& documents, const std::string& document_type,
                                               const std::set<std::string>& empty);
// The same over the disabled forensic fields, with
// "GetDisabledForensicFields: no such document type: <type>".
const std::set<std::string>& GetDisabledForensicFields(
    const std::map<std::string, std::set<std::string>>& disabled, const DocumentCollection& documents,
    const std::string& document_type, const std::set<std::string>& empty);

// Name, description, chip presence (1, 0, -1 unstated), PRADO links, template
// names and field confidence thresholds of the type's document.
DocumentInfo GetDocumentInfo(const DocumentCollection& documents, const std::string& document_type);

}  // namespace tolvex_internal
