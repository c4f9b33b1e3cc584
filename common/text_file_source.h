#pragma once
// A named file whose text can be read: what the configuration readers of this
// module need from a bundle path. The engine core's qz::arch::FilePath is the
// implementation every caller passes; keeping only this much here lets the
// JSON readers stay below the engine core.

#include <string>

namespace qz::common {

class TextFileSource {
 public:
  virtual ~TextFileSource() = default;
  // The whole text; the implementation's read errors propagate unchanged.
  virtual std::string GetTextFileContent() const = 0;
  // The name of the file as its reader knows it.
  virtual const std::string& GetPath() const = 0;

 protected:
  TextFileSource() = default;
  TextFileSource(const TextFileSource&) = default;
  TextFileSource& operator=(const TextFileSource&) = default;
};

}  // namespace qz::common
