#pragma once
// Vector rows of the byte-to-byte linear transform: out[i] is the byte of
// in[i] * a + b (single precision, the product rounded before the sum), plus
// one half, truncated and saturated to 0..255, NaN to 0. For a byte
// destination this equals the transform's rounding of halves away from zero:
// a negative value gives 0 whichever half is added. Each routine does the
// leading whole vector steps of a run of n samples and returns how many it
// did; the caller finishes the rest one sample at a time. out may be in
// itself; no other overlap. With stream (out and in apart) the stores bypass
// the caches: for outputs far larger than the caches this spares reading the
// destination in.

#include <cstdint>

// 16 samples per step, any x86-64 processor with SSE4.2.
std::int64_t LinTransformRowU8ToU8Sse(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                                      float a, float b, bool stream);
// 32 samples per step; only after piximg::CpuHasAvx2() returned true.
std::int64_t LinTransformRowU8ToU8Avx2(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                                       float a, float b, bool stream);

struct LinTransformRowKernels {
  std::int64_t (*u8_to_u8)(std::uint8_t* out, const std::uint8_t* in, std::int64_t n, float a, float b,
                           bool stream);
};
// The routines for this processor.
const LinTransformRowKernels& LinTransformRows();
