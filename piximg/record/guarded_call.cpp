#include "piximg/guarded_call.h"

#include <stdexcept>
#include <string>

void QzFailedCall(piximg::CallFamily family, const char* call, const char* function, int line, int code) {
  const std::string name =
      family == piximg::CallFamily::kPiximg ? piximg::ErrorCodeToString(code) : CoreResultToString(code);
  throw std::runtime_error(piximg::FormatFailedCall(call, function, line, name));
}
