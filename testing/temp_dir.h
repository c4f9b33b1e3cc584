#pragma once
// A fresh directory of one test, under the system's temporary directory, and
// removed with everything in it when the object goes out of scope.

#include <filesystem>
#include <string>
#include <string_view>

namespace qz_testing {

class TempDir {
 public:
  // Made with mkdtemp from "<prefix>XXXXXX"; std::runtime_error when it
  // cannot be made.
  explicit TempDir(std::string_view prefix = "qz_test_");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as text.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to the file `name` (its folders made as needed) and
  // returns the file's path.
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qz_testing
