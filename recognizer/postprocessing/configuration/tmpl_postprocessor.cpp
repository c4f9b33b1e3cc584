#include "recognizer/postprocessing/tmpl_postprocessor.h"

#include <vector>

namespace tolvex_internal {

TmplPostprocessor::TmplPostprocessor(const qz::yajl::Node& node, const qz::arch::FilePath&, const std::string& name,
                                     const std::unique_ptr<DocumentTemplate>* document_template)
    : name_(name), document_template_(document_template) {
  std::vector<std::string> keys;
  node.Child("fields").GetKeys(keys);
  fields_.insert(keys.begin(), keys.end());
}

TmplPostprocessor::~TmplPostprocessor() = default;

}  // namespace tolvex_internal
