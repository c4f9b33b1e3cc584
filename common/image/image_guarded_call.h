#pragma once
// The guarded call of the image class. Code of the image class writes
//
//   IMAGE_PIXIMG_CALL(piximg::ClonePrototype(copy_image, piximg_));
//   IMAGE_CORE_CALL(MergeImage(&region, &region, &mask, BIOP_DIF));
//
// and a negative result becomes one of the engine's exceptions carrying the
// same text as the standard-library variant of piximg/guarded_call.h: the call
// as written, the calling function and line, and the code's name. The class is
// chosen by the code, with one table for the piximg/piximgio operations and
// one for the plain core functions, because the two families give the same
// numbers different meanings.

#include <string>

#include "piximg/result_codes.h"

namespace qz::common {

// Throws the exception of a failed piximg/piximgio operation: -2
// MemoryException; -3 and -5 FileSystemException; -4, -7 and -8
// NotSupportedException; any other InternalException.
[[noreturn]] void ThrowFailedPiximgCall(const char* call, const char* function, int line,
                                        int code);

// Throws the exception of a failed plain core function: -1
// InvalidArgumentException, -2 MemoryException, -3 and -6
// NotSupportedException, -5 FileSystemException, -7 InvalidStateException,
// any other InternalException.
[[noreturn]] void ThrowFailedCoreCall(const char* call, const char* function, int line,
                                      int code);

}  // namespace qz::common

// Variadic, so that template argument lists with commas need no extra
// parentheses; the text is the call as written.
#define IMAGE_GUARDED_CALL_IMPL(text, thrower, ...)                               \
  do {                                                                            \
    const int qz_image_call_result_ = (__VA_ARGS__);                              \
    if (qz_image_call_result_ < 0)                                                \
      thrower(text, __PRETTY_FUNCTION__, __LINE__, qz_image_call_result_);        \
  } while (0)

#define IMAGE_PIXIMG_CALL(...) \
  IMAGE_GUARDED_CALL_IMPL(#__VA_ARGS__, ::qz::common::ThrowFailedPiximgCall, __VA_ARGS__)
#define IMAGE_CORE_CALL(...) \
  IMAGE_GUARDED_CALL_IMPL(#__VA_ARGS__, ::qz::common::ThrowFailedCoreCall, __VA_ARGS__)
