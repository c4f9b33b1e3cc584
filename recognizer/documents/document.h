#pragma once
// A document group as its description file describes it: documentation,
// templates with their key flags and postprocessing configurations, the
// cumulative confidence thresholds of its output fields and the group's own
// postprocessing configuration. Loaded once per description path into the
// bundle's component cache; read-only afterwards, by every session at once.
//
// The description: one JSON object with exactly one member, whose key is
// the document name and whose value the document node:
//   "documentation"  {"name", "description" (both required strings),
//                     "prado_link" (string or array of strings; other values
//                     give no links), "has_rfid" (boolean)}
//   "templates"      required: template key -> {"path" (required, relative
//                    to the description's directory), "key" (bool, true)};
//                    the template node is the member of the template file
//                    named by the key
//   "rejectors"      required: name -> path of a rejector file {"type",
//                    "settings": {"cumulative_confidence_threshold"}}; a
//                    "common" rejector named "__default__" gives the default
//                    threshold, any other name is the output field it
//                    belongs to
//   "output_fields"  required: an array of field names, or an object
//                    (document type -> array of field names)
// and the keys of the postprocessing stage.
//
// Thresholds: every "common" rejector other than "__default__" sets the
// threshold of its field; every other output field of the array form gets
// the default (-1 without a "__default__"), except image fields, which get
// none. A field is an image field when its workflow file (a "workflow" path
// of the template's field of that name, read against the template file's
// directory, or failing that the description's) has the "type" "image".

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"

namespace tolvex_internal {

class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  // The postprocessing configurations go first: they refer to the templates.
  ~Document() = default;

  // Fills an empty document from its node. Every failure is an exception:
  // the node's, the files', and those of building a template, its
  // configuration, zones, fields, groups and postprocessing stages.
  void Init(const std::string& document_name, const qz::yajl::Node& node, const qz::arch::FilePath& directory);

  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  // -1 not stated, 0 no, 1 yes.
  int GetHasRfid() const { return has_rfid_; }
  std::set<std::string> GetPradoLinks() const { return {prado_links_.begin(), prado_links_.end()}; }
  std::vector<std::string> GetTemplateNames() const;
  std::set<std::string> GetTemplateNameSet() const;
  std::map<std::string, float> GetCumulativeConfidenceThresholds() const { return thresholds_; }
  // Lookups by an absent key throw std::out_of_range "map::at".
  const std::unique_ptr<DocumentTemplate>& GetTemplate(const std::string& template_key) const {
    return templates_.at(template_key);
  }
  bool HasTemplate(const std::string& template_key) const { return templates_.count(template_key) != 0; }
  bool IsKeyTemplate(const std::string& template_key) const { return key_flags_.at(template_key); }
  const std::unique_ptr<TmplPostprocessor>& GetTemplatePostprocessor(const std::string& template_key) const {
    return template_postprocessors_.at(template_key);
  }
  const std::unique_ptr<DataPostprocessor>& GetDataPostprocessor() const { return data_postprocessor_; }

 private:
  void ReadThresholds(const qz::yajl::Node& node, const qz::arch::FilePath& directory,
                      const std::vector<std::string>& output_fields,
                      const std::map<std::string, std::pair<qz::yajl::Node, qz::arch::FilePath>>& template_nodes);

  std::string name_;
  std::string description_;
  std::vector<std::string> prado_links_;
  std::map<std::string, float> thresholds_;
  std::int32_t has_rfid_ = -1;
  std::map<std::string, std::unique_ptr<DocumentTemplate>> templates_;
  std::map<std::string, bool> key_flags_;
  std::unique_ptr<DataPostprocessor> data_postprocessor_;
  std::map<std::string, std::unique_ptr<TmplPostprocessor>> template_postprocessors_;
};

}  // namespace tolvex_internal

// How the component cache makes a document from its description: a
// description whose root object has other than one member is
// std::runtime_error "Creating Document as a component from <path>: only one
// root document is supported". A failed load leaves nothing behind.
template <>
std::shared_ptr<tolvex_internal::Document> qz::arch::CreateComponent<tolvex_internal::Document>(
    const qz::arch::FilePath& path);
