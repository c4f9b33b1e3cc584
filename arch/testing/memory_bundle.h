#pragma once
// A bundle of one file held in memory, for the fuzz targets of every module
// that reads bundle files: every path names the fuzzer's bytes, so a file that
// names other files names itself.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "arch/abstract_file_loader.h"
#include "arch/component_storage.h"
#include "arch/file_path.h"

namespace qz::arch::testing {

class OneFileLoader : public qz::arch::AbstractFileLoader {
 public:
  explicit OneFileLoader(std::string text) : text_(std::move(text)) {}
  std::string GetTextFileContent(const std::string&) const override { return text_; }
  qz::arch::BinaryFileContent GetBinaryFileContent(const std::string&) const override {
    qz::arch::BinaryFileContent content;
    content.data.reset(new char[text_.size() + 1]);
    std::memcpy(content.data.get(), text_.data(), text_.size());
    content.size = text_.size();
    return content;
  }
  std::string GetBinaryFileContentAsString(const std::string&) const override { return text_; }
  std::string GetRootDirectory() const override { return ""; }
  void Release() const override {}

 private:
  std::string text_;
};

struct MemoryBundle {
  MemoryBundle(const std::uint8_t* data, std::size_t size, bool lazy)
      : storage(std::make_shared<qz::arch::ComponentStorage>()),
        root(std::make_shared<const OneFileLoader>(std::string(reinterpret_cast<const char*>(data), size)),
             "bundle/input.json", storage, lazy, true) {}
  std::shared_ptr<qz::arch::ComponentStorage> storage;
  qz::arch::FilePath root;
};

}  // namespace qz::arch::testing
