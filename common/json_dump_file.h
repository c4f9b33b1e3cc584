#pragma once
// A JSON dump file for debugging and modelling: <directory>/<name>.json,
// whose root object has one member "data", an array that receives one
// complete value per write while the object lives, and is closed when the
// object is destroyed: {"data":[value, value, ...]}.
//
// Dumps never disturb the work they watch: a directory that cannot be
// created or a file that cannot be opened loses the dump silently, and a
// value whose writing fails (an emitter error such as a NaN) is dropped whole,
// so the file always stays valid JSON. A missing directory is created (one
// level). Not thread-safe: one writer at a time.

#include <fstream>
#include <functional>
#include <string>

#include "common/json_emitter.h"

namespace qz::utils {

class JsonDumpFile {
 public:
  JsonDumpFile(const std::string& name, const std::string& directory);
  ~JsonDumpFile();
  JsonDumpFile(const JsonDumpFile&) = delete;
  JsonDumpFile& operator=(const JsonDumpFile&) = delete;

  // Appends the value that `write` emits (exactly one complete value) to
  // "data". When `write` throws, nothing is appended and the error passes on.
  void WriteValue(const std::function<void(qz::yajl::Emitter&)>& write);
  // Appends a value already written as JSON text.
  void AppendValue(const std::string& json);

  const std::string& GetDirectory() const { return directory_; }
  bool IsOpen() const { return stream_.is_open() && stream_.good(); }

 private:
  std::string directory_;
  std::ofstream stream_;
  bool empty_ = true;
};

// Whether a name may become a file name inside a dump directory: not empty,
// no path separator and no "..", so no dump is written outside its
// directory.
bool IsSafeDumpName(const std::string& name);

}  // namespace qz::utils
