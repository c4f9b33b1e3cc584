#pragma once
// Runtime sample type codes to C++ sample types, for entry points that take
// the type from the image: one switch, so that every such entry point knows
// the same ten types.

#include <cstdint>

#include "piximg/pix_img.h"

namespace piximg {

// body(T{}) for the C++ type T of a typed sample code: the eight integer
// types, real32_t and real64_t. Any other code (one-bit and half-precision
// samples, unknown codes) gives `otherwise` without calling body.
template <typename Body>
int WithTypedSample(int type, int otherwise, Body&& body) {
  switch (type) {
    case TYP_UINT8: return body(std::uint8_t{});
    case TYP_UINT16: return body(std::uint16_t{});
    case TYP_UINT32: return body(std::uint32_t{});
    case TYP_UINT64: return body(std::uint64_t{});
    case TYP_INT8: return body(std::int8_t{});
    case TYP_INT16: return body(std::int16_t{});
    case TYP_INT32: return body(std::int32_t{});
    case TYP_INT64: return body(std::int64_t{});
    case TYP_REAL32: return body(real32_t{});
    case TYP_REAL64: return body(real64_t{});
    default: return otherwise;
  }
}

}  // namespace piximg
