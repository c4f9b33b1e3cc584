#pragma once
// Creation of a component from its configuration file with the document left
// unnamed (a parse error then names it by its first 35 bytes) and the file's
// directory as the component's path, under the loaders' cycle guard.

#include <memory>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "arch/load_guard.h"
#include "common/json_document.h"
#include "common/json_node.h"

namespace qz::ocr::integration {

template <typename Interface>
std::unique_ptr<Interface> CreateFromUnnamedFile(const arch::FilePath& file) {
  const arch::LoadGuard guard(arch::kConfigurationFileLoad, file.GetLoader().get(), file.GetPath());
  const yajl::Document document(file.GetTextFileContent(), "");
  return arch::CreateFromConfig<Interface>(yajl::Node(document), file.GetDirectory());
}

}  // namespace qz::ocr::integration
