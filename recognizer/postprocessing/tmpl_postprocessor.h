#pragma once
// The postprocessing configuration of one document template, built from the
// template's node and the template file's directory while the document
// loads, and owned by the document. It refers to the document's entry that
// holds the template, which outlives it. Here: the document's name, that
// entry and the names of the fields the template handles ("fields",
// required: only its keys are read).

#include <memory>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "recognizer/documents/objects/document_template.h"

namespace tolvex_internal {

class TmplPostprocessor {
 public:
  // The node's errors propagate; the caller discards the object.
  TmplPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath& base, const std::string& name,
                    const std::unique_ptr<DocumentTemplate>* document_template);
  virtual ~TmplPostprocessor();
  TmplPostprocessor(const TmplPostprocessor&) = delete;
  TmplPostprocessor& operator=(const TmplPostprocessor&) = delete;

  const std::string& GetName() const { return name_; }
  const std::set<std::string>& GetFields() const { return fields_; }
  const std::unique_ptr<DocumentTemplate>& GetDocumentTemplate() const { return *document_template_; }

 private:
  std::set<std::string> fields_;
  std::string name_;
  const std::unique_ptr<DocumentTemplate>* document_template_;
};

}  // namespace tolvex_internal
