#pragma once
// The store loop of byte kernels that make 16 output bytes per step: plain
// stores, or for large outputs non-temporal ones that keep the output out of
// the cache. The 256-bit kernels have their own loop (stream_steps_avx2.h),
// so that no inline code is shared between them and the 128-bit ones.

#include <emmintrin.h>

#include <cstdint>

// Writes step(i) (an __m128i) at out + i for i = 0, 16, ... while 16 bytes
// fit in n; returns the number of bytes written, the rest being the caller's.
// With stream and n >= 32: one ordinary step, then non-temporal ones from
// out's first 16-byte boundary on; the bytes in between are written twice,
// alike.
template <typename Step>
inline std::int64_t StoreSteps16(std::uint8_t* out, std::int64_t n, bool stream, Step step) {
  std::int64_t i = 0;
  if (stream && n >= 32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), step(0));
    i = 16 - static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(out) & 15);
    for (; i + 16 <= n; i += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), step(i));
    _mm_sfence();
    return i;
  }
  for (; i + 16 <= n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), step(i));
  return i;
}
