#pragma once
// The postprocessing configuration of one document group, built from the
// group's document node (the member under the description's single root
// key) while the document loads, and owned by the document. Here: the
// group's name and its output fields per document type, which the document
// collection indexes documents by.
//
// "output_fields" (required): an array of field names (one document type,
// the group's own name) or an object, document type -> array of field names.

#include <map>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"

namespace tolvex_internal {

class DataPostprocessor {
 public:
  // The node's errors propagate; the caller discards the object.
  DataPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath& base, const std::string& name);
  virtual ~DataPostprocessor();
  DataPostprocessor(const DataPostprocessor&) = delete;
  DataPostprocessor& operator=(const DataPostprocessor&) = delete;

  // The document name the stage was built with.
  const std::string& GetDocumentName() const { return name_; }
  // Every document type with output fields, in ascending order.
  std::set<std::string> GetDocumentTypes() const;
  // std::invalid_argument "DataPostprocessor::GetSupportedOutputFields: no
  // such document type: \"<type>\"" for a type without output fields.
  const std::set<std::string>& GetSupportedOutputFields(const std::string& document_type) const;

 private:
  std::map<std::string, std::set<std::string>> output_fields_;
  std::string name_;
};

// Adds a field-set member of the node to the map: an array of field names
// goes under the default key, an object's members (document type -> array of
// field names) under their own keys; nothing when the member is absent. The
// node's errors ("non-array nodes cannot fill vectors", "trash in array")
// propagate.
void ReadFieldSetMap(const qz::yajl::Node& node, const std::string& key,
                     std::map<std::string, std::set<std::string>>& map, const std::string& default_key);

}  // namespace tolvex_internal
