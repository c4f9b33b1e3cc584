#pragma once
// Helpers of the engine-core tests: fixture bytes, scratch directories and the
// text of an expected exception.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "arch/abstract_file_loader.h"

namespace qz::arch::testing {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in("data/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline BinaryFileContent ToContent(const std::string& bytes) {
  BinaryFileContent content;
  content.data.reset(new char[bytes.size()]);
  bytes.copy(content.data.get(), bytes.size());
  content.size = bytes.size();
  return content;
}

inline std::string ToString(const BinaryFileContent& content) {
  return content.data ? std::string(content.data.get(), content.size) : std::string();
}

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// A directory of its own under the system's temporary directory, removed with
// the object.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qz_arch_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  void Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::string Str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qz::arch::testing
