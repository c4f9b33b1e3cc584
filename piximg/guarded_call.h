#pragma once
// The guarded call, one macro per family of codes: code that checks a core
// call writes
//
//   PIXIMG_CALL(piximg::ClonePrototype(copy, image));   // piximg / piximgio operations
//   CORE_CALL(MergeImage(&dst, &a, &b, BIOP_ADD));      // plain core functions
//
// and a negative result is reported, with the call as written, the calling
// function and line, and the code, to QzFailedCall, found by ordinary name
// lookup from the calling code. Engine code reaches the one declared here,
// which throws std::runtime_error with the text of FormatFailedCall. The image
// class (namespace qz::common, common/image/image_guarded_call.h) declares
// its own, which throws the engine's exception classes with the same text.

#include "piximg/result_codes.h"

namespace piximg {

// The family of codes a guarded call names its result with.
enum class CallFamily { kPiximg, kCore };

}  // namespace piximg

// Throws std::runtime_error("Call of [<call>] from [<function>:<line>] failed
// with error <name>"), the name from the family's table.
[[noreturn]] void QzFailedCall(piximg::CallFamily family, const char* call, const char* function, int line,
                               int code);

// The call is taken as variadic macro arguments, so that template argument
// lists with commas (piximg::Scale<uint8_t, QO_PIXEL>(dst, src)) need no
// extra parentheses; the text is the call as written.
#define QZ_GUARDED_CALL(family, ...)                                                         \
  do {                                                                                       \
    const int qz_guarded_result_ = (__VA_ARGS__);                                            \
    if (qz_guarded_result_ < 0)                                                              \
      QzFailedCall(family, #__VA_ARGS__, __PRETTY_FUNCTION__, __LINE__, qz_guarded_result_); \
  } while (0)

#define PIXIMG_CALL(...) QZ_GUARDED_CALL(::piximg::CallFamily::kPiximg, __VA_ARGS__)
#define CORE_CALL(...) QZ_GUARDED_CALL(::piximg::CallFamily::kCore, __VA_ARGS__)
