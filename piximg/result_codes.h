#pragma once
// Result codes of the image core, their names, and the one text a failed core
// call is reported with.
//
// Two families share the negative codes. The operations of the piximg and
// piximgio namespaces return piximg::ErrorCode values, named by
// piximg::ErrorCodeToString; the plain C-style core functions (MergeImage,
// BinarizeSimpleImage, ComputeOtsuLevel, ...) return MinResultCode values,
// named by MinResultToString. A caller names a code with the function of the
// family it called. Each family is one list (QZ_MIN_RESULT_CODES,
// QZ_PIXIMG_ERROR_CODES in pix_img.h, the vocabulary every operation
// includes): its enum and its name table below are both made from it.

#include <string>

#include "piximg/pix_img.h"

namespace piximg {

// "CONTRACT_VIOLATION" ... "NOT_IMPLEMENTED"; anything else, 0 included,
// "UKNOWN_ERROR_CODE".
std::string ErrorCodeToString(int code);

// "Call of [<call>] from [<function>:<line>] failed with error <name>".
std::string FormatFailedCall(const char* call, const char* function, int line,
                             const std::string& code_name);

}  // namespace piximg

// "NO_ERRORS", "BAD_ARGS" ... "NO_SENSE"; anything else "UKNOWN_ERROR_CODE".
std::string CoreResultToString(int code);
// The same table under the name the image-core files use.
inline std::string MinResultToString(int code) { return CoreResultToString(code); }
