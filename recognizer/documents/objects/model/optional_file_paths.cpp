#include "recognizer/documents/objects/optional_file_paths.h"

namespace tolvex_internal {

OptionalFilePaths ReadOptionalFilePaths(const qz::yajl::Node& node, const qz::arch::FilePath& directory,
                                        const std::string& key) {
  OptionalFilePaths result;
  if (!node.HasChild(key)) return result;
  result.absent = false;
  const qz::yajl::Node member = node.Child(key);
  if (member.IsString()) {
    result.paths.push_back(directory / member.AsString());
    return result;
  }
  std::vector<std::string> names;
  member.ToVector(names);
  result.paths.reserve(names.size());
  for (const std::string& name : names) result.paths.push_back(directory / name);
  return result;
}

}  // namespace tolvex_internal
