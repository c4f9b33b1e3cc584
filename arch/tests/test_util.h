#pragma once
// Helpers of the engine-core tests: fixture bytes, scratch directories and the
// text of an expected exception.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "arch/abstract_file_loader.h"
#include "common/testing/thrown.h"
#include "testing/temp_dir.h"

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

using qz::common::testing::ThrownText;

using qz_testing::TempDir;

}  // namespace qz::arch::testing
