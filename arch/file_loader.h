#pragma once
// Loaders over the local file system: FileLoader takes paths as they are
// (relative to the working directory unless absolute), RootedFileLoader reads
// them under a root directory. Both are stateless and need no lock.

#include <string>

#include "arch/abstract_file_loader.h"

namespace qz::arch {

class FileLoader : public AbstractFileLoader {
 public:
  FileLoader() = default;

  // Failures: std::runtime_error "Failed to load " + the file's path.
  std::string GetTextFileContent(const std::string& path) const override;
  // An empty file gives null data and size 0.
  BinaryFileContent GetBinaryFileContent(const std::string& path) const override;
  std::string GetBinaryFileContentAsString(const std::string& path) const override;
  // std::logic_error "not implemented".
  std::string GetRootDirectory() const override;
  void Release() const override {}

 protected:
  // The file-system path of a path argument.
  virtual std::string Resolve(const std::string& path) const { return path; }
};

class RootedFileLoader : public FileLoader {
 public:
  // An empty directory resolves paths against the working directory; any
  // other gets one "/" appended, whether or not it ends in a separator.
  explicit RootedFileLoader(const std::string& directory);

  // The root without its final "/" (empty for an empty root).
  std::string GetRootDirectory() const override;

 protected:
  std::string Resolve(const std::string& path) const override { return root_ + path; }

 private:
  std::string root_;
};

}  // namespace qz::arch
