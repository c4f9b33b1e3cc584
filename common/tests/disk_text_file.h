#pragma once
// A file on disk as the configuration readers see it: the tests' stand-in for
// a bundle path, named relative to a root directory as a bundle names it.

#include <stdexcept>
#include <string>

#include "common/file_reading.h"
#include "common/text_file_source.h"

namespace qz::common::testing {

class DiskTextFile : public TextFileSource {
 public:
  DiskTextFile(std::string root, std::string path) : root_(std::move(root)), path_(std::move(path)) {}

  std::string GetTextFileContent() const override {
    std::string text;
    const std::string full = root_ + "/" + path_;
    if (ReadTextFile(full.c_str(), text) != 0) throw std::runtime_error("Failed to load " + full);
    return text;
  }
  const std::string& GetPath() const override { return path_; }

 private:
  std::string root_;
  std::string path_;
};

}  // namespace qz::common::testing
