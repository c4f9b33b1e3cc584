#pragma once
// The bundle's file-analysis settings: the settings file's path and its parsed
// content, shared unchanged by every document session of the engine. When the
// file cannot be read or parsed, only the path is set.

#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"

namespace qz::tolvex {

struct FileAnalysisSettings {
  explicit FileAnalysisSettings(const arch::FilePath& file) : path(file) {}

  arch::FilePath path;
  yajl::Document document;
  yajl::Node root;
};

}  // namespace qz::tolvex
