#pragma once
// The guarded call: engine code that checks a core call writes
//
//   PIXIMG_CALL(piximg::ClonePrototype(copy, image));   // piximg / piximgio operations
//   CORE_CALL(MergeImage(&dst, &a, &b, BIOP_ADD));      // plain core functions
//
// and a negative result becomes a std::runtime_error whose text names the call
// as written, the calling function and line, and the code. The image class has
// its own variant that throws the engine's exception classes with the same text.

#include <stdexcept>

#include "piximg/result_codes.h"

#define QZ_GUARDED_CALL_IMPL(expr, namer)                                                      \
  do {                                                                                         \
    const int qz_guarded_result_ = (expr);                                                     \
    if (qz_guarded_result_ < 0)                                                                \
      throw std::runtime_error(::piximg::FormatFailedCall(#expr, __PRETTY_FUNCTION__, __LINE__, \
                                                          namer(qz_guarded_result_)));         \
  } while (0)

#define PIXIMG_CALL(expr) QZ_GUARDED_CALL_IMPL(expr, ::piximg::ErrorCodeToString)
#define CORE_CALL(expr) QZ_GUARDED_CALL_IMPL(expr, ::CoreResultToString)
