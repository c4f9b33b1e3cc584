#pragma once
// The store loop of 256-bit byte kernels (32 output bytes per step), for
// *_avx2.cpp files only: the twin of stream_steps.h.

#include <immintrin.h>

#include <cstdint>

// Writes step(i) (an __m256i) at out + i for i = 0, 32, ... while 32 bytes
// fit in n; returns the number of bytes written. With stream and n >= 64: one
// ordinary step, then non-temporal ones from out's first 32-byte boundary on;
// the bytes in between are written twice, alike.
template <typename Step>
inline std::int64_t StoreSteps32(std::uint8_t* out, std::int64_t n, bool stream, Step step) {
  std::int64_t i = 0;
  if (stream && n >= 64) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), step(0));
    i = 32 - static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(out) & 31);
    for (; i + 32 <= n; i += 32) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), step(i));
    _mm_sfence();
    return i;
  }
  for (; i + 32 <= n; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), step(i));
  return i;
}
