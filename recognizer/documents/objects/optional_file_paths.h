#pragma once
// An optional member naming one file or several: a string is one path, any
// other value is read as an array of strings (the node's errors "non-array
// nodes cannot fill vectors" and "trash in array" otherwise), each appended
// to the directory in array order. The postprocessing stage's readers of
// external forensic files start from the same reading.

#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"

namespace tolvex_internal {

struct OptionalFilePaths {
  bool absent = true;  // the node has no member of the key; then no paths
  std::vector<qz::arch::FilePath> paths;
};

OptionalFilePaths ReadOptionalFilePaths(const qz::yajl::Node& node, const qz::arch::FilePath& directory,
                                        const std::string& key);

}  // namespace tolvex_internal
