#include "common/image/image_guarded_call.h"

#include "common/exceptions.h"

namespace qz::common {

void ThrowFailedPiximgCall(const char* call, const char* function, int line, int code) {
  const std::string text =
      piximg::FormatFailedCall(call, function, line, piximg::ErrorCodeToString(code));
  switch (code) {
    case -2: throw MemoryException(text.c_str());
    case -3:
    case -5: throw FileSystemException(text.c_str());
    case -4:
    case -7:
    case -8: throw NotSupportedException(text.c_str());
    default: throw InternalException(text.c_str());
  }
}

void ThrowFailedCoreCall(const char* call, const char* function, int line, int code) {
  const std::string text = piximg::FormatFailedCall(call, function, line, CoreResultToString(code));
  switch (code) {
    case -1: throw InvalidArgumentException(text.c_str());
    case -2: throw MemoryException(text.c_str());
    case -3:
    case -6: throw NotSupportedException(text.c_str());
    case -5: throw FileSystemException(text.c_str());
    case -7: throw InvalidStateException(text.c_str());
    default: throw InternalException(text.c_str());
  }
}

}  // namespace qz::common
