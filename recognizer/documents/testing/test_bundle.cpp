#include "recognizer/documents/testing/test_bundle.h"

#include "arch/file_loader.h"
#include "arch/zip_file_loader.h"

namespace tolvex_internal::testing {

TestBundle TestBundle::Folder(const std::string& data_dir) {
  TestBundle bundle;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  bundle.loader = std::make_shared<const qz::arch::RootedFileLoader>(data_dir);
  return bundle;
}

TestBundle TestBundle::Zip(const std::string& data_dir) {
  TestBundle bundle;
  bundle.storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath archive(std::make_shared<const qz::arch::FileLoader>(), data_dir + "/bundle.zip", {},
                                   false, true);
  bundle.loader = std::make_shared<const qz::arch::ZipFileLoader>(archive, "");
  return bundle;
}

qz::arch::FilePath TestBundle::Path(const std::string& path, bool lazy) const {
  return qz::arch::FilePath(loader, "bundle/" + path, storage, lazy, true);
}

}  // namespace tolvex_internal::testing
