#include "piximg/result_codes.h"

namespace piximg {

std::string ErrorCodeToString(int code) {
  static const char* const kNames[] = {
      "CONTRACT_VIOLATION", "MEMORY_ERROR",     "IO_ERROR",        "FORMAT_ERROR",
      "ENV_ERROR",          "INTERNAL_ERROR",   "STRIPPED_VERSION", "NOT_IMPLEMENTED",
  };
  if (code <= -1 && code >= -8) return kNames[-code - 1];
  return "UKNOWN_ERROR_CODE";
}

std::string FormatFailedCall(const char* call, const char* function, int line,
                             const std::string& code_name) {
  std::string text = "Call of [";
  text += call;
  text += "] from [";
  text += function;
  text += ':';
  text += std::to_string(line);
  text += "] failed with error ";
  text += code_name;
  return text;
}

}  // namespace piximg

std::string CoreResultToString(int code) {
  static const char* const kNames[] = {
      "NO_ERRORS",      "BAD_ARGS",   "NO_MEMORY",     "NOT_IMPLEMENTED", "INTERNAL_ERROR",
      "FILE_ERROR",     "NOT_SUPPORTED", "BAD_STATE",  "NO_SENSE",
  };
  if (code <= 0 && code >= -8) return kNames[-code];
  return "UKNOWN_ERROR_CODE";
}
