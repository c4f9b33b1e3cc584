#include "common/file_path.h"

#include <stdexcept>

#include "common/file_reading.h"

namespace qz::arch {

RootedFileLoader::RootedFileLoader(const std::string& directory)
    : root_(directory.empty() ? std::string() : directory + "/") {}

std::string RootedFileLoader::GetTextFileContent(const std::string& path) const {
  const std::string full = root_ + path;
  std::string text;
  if (qz::common::ReadTextFile(full.c_str(), text) != 0) throw std::runtime_error("Failed to load " + full);
  return text;
}

FilePath::FilePath(std::shared_ptr<const AbstractFileLoader> loader, const std::string& path)
    : loader_(std::move(loader)), path_(path) {
  while (!path_.empty() && (path_.back() == '/' || path_.back() == '\\')) path_.pop_back();
}

std::string FilePath::GetTextFileContent() const {
  if (!loader_) throw std::runtime_error("Calling GetTextFileContent in FilePath without file loader");
  return loader_->GetTextFileContent(path_);
}

}  // namespace qz::arch
