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

// The call is taken as variadic macro arguments, so that template argument
// lists with commas (piximg::Scale<uint8_t, QO_PIXEL>(dst, src)) need no
// extra parentheses; the text is the call as written.
#define QZ_GUARDED_CALL_IMPL(text, namer, ...)                                                 \
  do {                                                                                         \
    const int qz_guarded_result_ = (__VA_ARGS__);                                              \
    if (qz_guarded_result_ < 0)                                                                \
      throw std::runtime_error(::piximg::FormatFailedCall(text, __PRETTY_FUNCTION__, __LINE__,  \
                                                          namer(qz_guarded_result_)));         \
  } while (0)

#define PIXIMG_CALL(...) QZ_GUARDED_CALL_IMPL(#__VA_ARGS__, ::piximg::ErrorCodeToString, __VA_ARGS__)
#define CORE_CALL(...) QZ_GUARDED_CALL_IMPL(#__VA_ARGS__, ::CoreResultToString, __VA_ARGS__)
