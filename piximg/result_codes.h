#pragma once
// Names of result codes, and the one text a failed core call is reported with.
//
// Two families share the negative codes. The operations of the piximg and
// piximgio namespaces (and every function returning MinResult) are named by
// ErrorCodeToString; the plain C-style core functions (MergeImage,
// BinarizeSimpleImage, ...) by CoreResultToString. A caller names a code with
// the function of the family it called.

#include <string>

namespace piximg {
// -1 "CONTRACT_VIOLATION" ... -8 "NOT_IMPLEMENTED"; anything else, 0 included,
// "UKNOWN_ERROR_CODE".
std::string ErrorCodeToString(int code);
}  // namespace piximg

// 0 "NO_ERRORS", -1 "BAD_ARGS" ... -8 "NO_SENSE"; anything else "UKNOWN_ERROR_CODE".
std::string CoreResultToString(int code);
// The same table under the name the image-core files use.
inline std::string MinResultToString(int code) { return CoreResultToString(code); }

namespace piximg {

// "Call of [<call>] from [<function>:<line>] failed with error <name>".
std::string FormatFailedCall(const char* call, const char* function, int line,
                             const std::string& code_name);

}  // namespace piximg
