#pragma once
// A file loader over files held in memory, by path: models of the tests that
// are written in the test itself.

#include <map>
#include <stdexcept>
#include <string>

#include "arch/abstract_file_loader.h"

namespace nnalgebra::testing {

class MemoryFileLoader : public qz::arch::AbstractFileLoader {
 public:
  explicit MemoryFileLoader(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  std::string GetTextFileContent(const std::string& path) const override { return Find(path); }
  qz::arch::BinaryFileContent GetBinaryFileContent(const std::string& path) const override {
    const std::string& bytes = Find(path);
    qz::arch::BinaryFileContent content;
    content.data.reset(new char[bytes.size() + 1]);
    bytes.copy(content.data.get(), bytes.size());
    content.size = bytes.size();
    return content;
  }
  std::string GetBinaryFileContentAsString(const std::string& path) const override { return Find(path); }
  std::string GetRootDirectory() const override { return std::string(); }
  void Release() const override {}

 private:
  const std::string& Find(const std::string& path) const {
    const auto found = files_.find(path);
    if (found == files_.end()) throw std::runtime_error("Failed to load " + path);
    return found->second;
  }

  std::map<std::string, std::string> files_;
};

}  // namespace nnalgebra::testing
