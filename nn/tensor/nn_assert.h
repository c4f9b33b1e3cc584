#pragma once
// The failure of the tensor and layer code: a std::runtime_error whose text is
// "Assertion failed in " + where + message + a line feed (where and message
// written back to back). Both return normally when the condition holds.

#include <string>

namespace nnalgebra {

[[noreturn]] void NNAssertFailed(const std::string& where, const std::string& message);

inline void NNAssert(bool condition, const char* where) {
  if (!condition) NNAssertFailed(where, std::string());
}

inline void NNAssertMsg(bool condition, const char* where, const std::string& message) {
  if (!condition) NNAssertFailed(where, message);
}

}  // namespace nnalgebra
