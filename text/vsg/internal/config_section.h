#pragma once
// A configuration member that is either an object or the name of a JSON file
// holding one (relative to the component's folder, ":/" from the bundle
// root); the file's document lives as long as the section.

#include <memory>

#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"

namespace vsg::internal {

class ConfigSection {
 public:
  ConfigSection(const qz::yajl::Node& settings, const char* key, const qz::arch::FilePath& dir) {
    node_ = settings.MaybeChild(key);
    if (node_.IsString()) {
      qz::arch::FilePath file = dir;
      file /= node_.AsString();
      document_ = std::make_unique<qz::yajl::Document>(qz::yajl::LoadDocument(file));
      node_ = qz::yajl::Node(*document_);
    }
  }
  const qz::yajl::Node& node() const { return node_; }

 private:
  std::unique_ptr<qz::yajl::Document> document_;
  qz::yajl::Node node_;
};

}  // namespace vsg::internal
