#include "piximg/result_codes.h"

namespace piximg {

std::string ErrorCodeToString(int code) {
  switch (code) {
#define QZ_PIXIMG_ERROR_NAME(name, value) \
  case value: return #name;
    QZ_PIXIMG_ERROR_CODES(QZ_PIXIMG_ERROR_NAME)
#undef QZ_PIXIMG_ERROR_NAME
    default: return "UKNOWN_ERROR_CODE";
  }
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
  switch (code) {
#define QZ_MIN_RESULT_NAME(name, value) \
  case value: return #name;
    QZ_MIN_RESULT_CODES(QZ_MIN_RESULT_NAME)
#undef QZ_MIN_RESULT_NAME
    default: return "UKNOWN_ERROR_CODE";
  }
}
