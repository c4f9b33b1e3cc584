#pragma once
// Every resource of the recognition engine (bundle descriptions, component
// configurations, models, dictionaries) is read through a file loader, so the
// same component code runs over a folder, a ZIP archive in memory or a packed
// binary container. A loader answers for a path string: its text, its bytes,
// and its bytes as a string.

#include <cstddef>
#include <memory>
#include <string>

namespace qz::arch {

// The bytes of one binary read, owned by the receiver. An empty file may give
// null data with size 0.
struct BinaryFileContent {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

class AbstractFileLoader {
 public:
  virtual ~AbstractFileLoader() = default;

  // Read failures are std::runtime_error naming the path; a failed read
  // leaves the loader as it was.
  virtual std::string GetTextFileContent(const std::string& path) const = 0;
  virtual BinaryFileContent GetBinaryFileContent(const std::string& path) const = 0;
  virtual std::string GetBinaryFileContentAsString(const std::string& path) const = 0;
  // std::logic_error "not implemented" where a loader has no root.
  virtual std::string GetRootDirectory() const = 0;
  // Frees what the loader holds in memory; later reads fail as each loader
  // says.
  virtual void Release() const = 0;

 protected:
  AbstractFileLoader() = default;
  AbstractFileLoader(const AbstractFileLoader&) = delete;
  AbstractFileLoader& operator=(const AbstractFileLoader&) = delete;
};

}  // namespace qz::arch
