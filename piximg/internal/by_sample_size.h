#pragma once
// Kernels chosen by sample size. Operations that only move samples (copies,
// mirrors, turns, transpositions) never interpret their bits, so all sample
// types of one size share a kernel, and a typed entry point takes the one of
// five kernels that serves its size.

#include <type_traits>

#include "piximg/pix_img.h"

namespace piximg {

// bits1 for one-bit samples, else the argument for sizeof(T) bytes.
template <typename T, typename K>
constexpr K BySampleSize(K bits1, K bits8, K bits16, K bits32, K bits64) {
  if constexpr (std::is_same_v<T, uint1_t>) {
    return bits1;
  } else if constexpr (sizeof(T) == 1) {
    return bits8;
  } else if constexpr (sizeof(T) == 2) {
    return bits16;
  } else if constexpr (sizeof(T) == 4) {
    return bits32;
  } else {
    static_assert(sizeof(T) == 8);
    return bits64;
  }
}

}  // namespace piximg
