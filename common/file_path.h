#pragma once
// A path inside a configuration bundle together with the loader that reads it.
// This is the reading core only (the path, its loader and the text read): the
// engine core grows it into the full bundle path, with navigation, binary
// reads and the component cache, keeping these operations as they are.

#include <memory>
#include <string>

namespace qz::arch {

// Reads the resources of one bundle by their path strings.
class AbstractFileLoader {
 public:
  virtual ~AbstractFileLoader() = default;
  // The whole text of the file; throws std::runtime_error when it cannot be read.
  virtual std::string GetTextFileContent(const std::string& path) const = 0;
};

// Files under a root directory of the file system. An empty directory resolves
// paths against the working directory; any other gets one "/" appended.
class RootedFileLoader : public AbstractFileLoader {
 public:
  explicit RootedFileLoader(const std::string& directory);
  // Throws std::runtime_error "Failed to load " + root + path.
  std::string GetTextFileContent(const std::string& path) const override;

 private:
  std::string root_;
};

class FilePath {
 public:
  // Shares the loader (null allowed: such a path cannot be read). Trailing
  // '/' and '\' are removed from the path.
  FilePath(std::shared_ptr<const AbstractFileLoader> loader, const std::string& path);

  const std::string& GetPath() const { return path_; }
  // The loader's text of this path; std::runtime_error "Calling
  // GetTextFileContent in FilePath without file loader" without a loader.
  std::string GetTextFileContent() const;

 private:
  std::shared_ptr<const AbstractFileLoader> loader_;
  std::string path_;
};

}  // namespace qz::arch
