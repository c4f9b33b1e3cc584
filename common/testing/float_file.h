#pragma once
// Raw float32 files (NumPy's tofile: native byte order, no header), the
// form in which the model scripts hand their reference outputs to the tests.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::common::testing {

// The floats of the file; none for a missing file, a trailing partial
// value is dropped.
inline std::vector<float> ReadFloatFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

}  // namespace qz::common::testing
