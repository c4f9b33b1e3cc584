#pragma once
// A test bundle: the folder "bundle" of a fixture folder, read as that folder
// or as the bundle.zip beside it, with a component cache of its own so that
// each test loads its components afresh.

#include <memory>
#include <string>

#include "arch/component_storage.h"
#include "arch/file_path.h"

namespace tolvex_internal::testing {

struct TestBundle {
  static TestBundle Folder(const std::string& data_dir);
  static TestBundle Zip(const std::string& data_dir);
  // A path of the bundle, relative to its root folder "bundle".
  qz::arch::FilePath Path(const std::string& path, bool lazy = false) const;

  std::shared_ptr<qz::arch::ComponentStorage> storage;
  std::shared_ptr<const qz::arch::AbstractFileLoader> loader;
};

}  // namespace tolvex_internal::testing
