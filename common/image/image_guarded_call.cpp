#include "common/image/image_guarded_call.h"

#include "common/exceptions.h"

namespace qz::common {

void ThrowFailedPiximgCall(const char* call, const char* function, int line, int code) {
  const std::string text =
      piximg::FormatFailedCall(call, function, line, piximg::ErrorCodeToString(code));
  switch (code) {
    case piximg::MEMORY_ERROR: throw MemoryException(text.c_str());
    case piximg::IO_ERROR:
    case piximg::ENV_ERROR: throw FileSystemException(text.c_str());
    case piximg::FORMAT_ERROR:
    case piximg::STRIPPED_VERSION:
    case piximg::NOT_IMPLEMENTED: throw NotSupportedException(text.c_str());
    default: throw InternalException(text.c_str());
  }
}

void ThrowFailedCoreCall(const char* call, const char* function, int line, int code) {
  const std::string text = piximg::FormatFailedCall(call, function, line, CoreResultToString(code));
  switch (code) {
    case MR_BAD_ARGS: throw InvalidArgumentException(text.c_str());
    case MR_NO_MEMORY: throw MemoryException(text.c_str());
    case MR_NOT_IMPLEMENTED:
    case MR_NOT_SUPPORTED: throw NotSupportedException(text.c_str());
    case MR_FILE_ERROR: throw FileSystemException(text.c_str());
    case MR_BAD_STATE: throw InvalidStateException(text.c_str());
    default: throw InternalException(text.c_str());
  }
}

void QzFailedCall(piximg::CallFamily family, const char* call, const char* function, int line, int code) {
  if (family == piximg::CallFamily::kPiximg) ThrowFailedPiximgCall(call, function, line, code);
  ThrowFailedCoreCall(call, function, line, code);
}

}  // namespace qz::common
