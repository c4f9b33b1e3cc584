#pragma once
// The character recognizer as a bundle component: one recognizer per model
// path, built on first request and shared by every user of that path through
// the bundle's component cache.

#include <memory>

#include "arch/component_storage.h"
#include "nn/charrec/char_recognizer.h"

class ScopedRecognizerHandle {
 public:
  ScopedRecognizerHandle() = default;
  ~ScopedRecognizerHandle() { MinCharRecogDelete(&recognizer); }
  ScopedRecognizerHandle(const ScopedRecognizerHandle&) = delete;
  ScopedRecognizerHandle& operator=(const ScopedRecognizerHandle&) = delete;

  MinCharRecognizer* recognizer = nullptr;
};

namespace qz::arch {

// Reads the model file through the path's loader and builds its recognizer. A
// failure throws std::runtime_error "Call of [MinCharRecogCreateFromProtobuf]
// from [<function>:<line>] failed with error <code name>. Extra info: Failed
// to initialize recognizer from path: <path>"; files of 2 GiB or more fail
// so, as BAD_ARGS.
template <>
std::shared_ptr<ScopedRecognizerHandle> CreateComponent<ScopedRecognizerHandle>(const FilePath& file);

}  // namespace qz::arch
