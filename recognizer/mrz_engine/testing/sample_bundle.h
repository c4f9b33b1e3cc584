#pragma once
// The repository's sample bundle (data/bundle) as the MRZ tests and
// benchmarks load it: from its folder, through one component cache per
// program, so that the character model loads once.

#include <filesystem>
#include <memory>
#include <string>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"

namespace tolvex_internal::testing {

// A path of the sample bundle, relative to its folder.
inline qz::arch::FilePath SampleBundlePath(const std::string& path) {
  static const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const std::filesystem::path folder = std::filesystem::path(QZ_SOURCE_DIR) / "data/bundle";
  return qz::arch::FilePath(new qz::arch::RootedFileLoader(folder.string()), path, storage, false, false);
}

}  // namespace tolvex_internal::testing
