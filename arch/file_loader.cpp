#include "arch/file_loader.h"

#include <stdexcept>

#include "arch/file_path.h"
#include "common/file_reading.h"

namespace qz::arch {

std::string FileLoader::GetTextFileContent(const std::string& path) const {
  const std::string full = Resolve(path);
  std::string text;
  if (common::ReadTextFile(full.c_str(), text) != 0) throw std::runtime_error("Failed to load " + full);
  return text;
}

BinaryFileContent FileLoader::GetBinaryFileContent(const std::string& path) const {
  const std::string full = Resolve(path);
  common::ByteBlock block;
  if (common::ReadBinaryFile(full.c_str(), block) != 0) throw std::runtime_error("Failed to load " + full);
  BinaryFileContent content;
  content.size = static_cast<std::size_t>(block.size);
  content.data.reset(block.data);
  block.data = nullptr;
  block.size = 0;
  return content;
}

std::string FileLoader::GetBinaryFileContentAsString(const std::string& path) const {
  // The text read already keeps every byte as it is on disk.
  return GetTextFileContent(path);
}

std::string FileLoader::GetRootDirectory() const { throw std::logic_error("not implemented"); }

RootedFileLoader::RootedFileLoader(const std::string& directory)
    : root_(directory.empty() ? std::string() : directory + "/") {}

std::string RootedFileLoader::GetRootDirectory() const {
  // The root ends in the "/" the constructor appended: its directory part is
  // the root without it, its file part empty.
  const std::string directory = GetDirectoryName(root_);
  const std::size_t separator = root_.find_last_of("/\\");
  return separator == std::string::npos ? root_ : directory + root_.substr(separator + 1);
}

}  // namespace qz::arch
