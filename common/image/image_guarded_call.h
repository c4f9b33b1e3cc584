#pragma once
// The guarded call of the image class. Code of the image class (namespace
// qz::common) includes this header and writes the image core's guarded calls
//
//   PIXIMG_CALL(piximg::ClonePrototype(copy_image, piximg_));
//   CORE_CALL(MergeImage(&region, &region, &mask, BIOP_DIF));
//
// whose failures reach the QzFailedCall declared below: it hides the
// standard-library one of piximg/guarded_call.h for code in this namespace
// and throws one of the engine's exceptions, with the same text. The class is
// chosen by the code, with one table for the piximg/piximgio operations and
// one for the plain core functions, because the two families give the same
// numbers different meanings.

#include <string>

#include "piximg/guarded_call.h"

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

// The guarded calls' failure in the image class: the thrower of the family.
[[noreturn]] void QzFailedCall(piximg::CallFamily family, const char* call, const char* function, int line,
                               int code);

}  // namespace qz::common
