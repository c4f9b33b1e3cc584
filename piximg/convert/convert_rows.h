#pragma once
// Row routines behind the scaled byte / floating-point conversions. Each
// converts the leading whole vector steps of a run of n samples and returns
// how many samples it did; the caller finishes the rest one by one with the
// same arithmetic, so every path gives the same bytes. Rows need no alignment
// and must not share a byte.
//
// The 128-bit set (convert_rows.cpp) runs on any x86-64 processor with
// SSE4.2; the 256-bit set (convert_rows_avx2.cpp) only after
// piximg::CpuHasAvx2() returned true.

#include <cstdint>

// dst[i] = (float)src[i] * scale + offset, 16 samples per step; dst points at
// packed real32 samples. With stream the results bypass the caches
// (non-temporal stores, from the first vector-aligned sample on when dst is
// 4-byte aligned; the samples before it are done one by one); for outputs far
// larger than the caches this saves reading the destination in.
std::int64_t ConvertRowU8ToR32Sse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                  float scale, float offset, bool stream);

// dst[i] = the byte of src[i] * scale + offset (rounded half away from zero,
// saturated, NaN to 0), 16 samples per step; src points at packed samples.
std::int64_t ConvertRowR32ToU8Sse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                  float scale, float offset);
std::int64_t ConvertRowR64ToU8Sse(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                  double scale, double offset);

// The same with 256-bit vectors, 32 samples per step.
std::int64_t ConvertRowU8ToR32Avx2(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                   float scale, float offset, bool stream);
std::int64_t ConvertRowR32ToU8Avx2(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                   float scale, float offset);
std::int64_t ConvertRowR64ToU8Avx2(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                                   double scale, double offset);

struct ConvertRowKernels {
  std::int64_t step;  // samples of one vector step
  std::int64_t (*u8_to_r32)(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, float scale, float offset,
                            bool stream);
  std::int64_t (*r32_to_u8)(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, float scale, float offset);
  std::int64_t (*r64_to_u8)(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n, double scale,
                            double offset);
};
// The routines for this processor.
const ConvertRowKernels& ConvertRows();
// The routines for rows of n samples: the 256-bit ones pay only from 32
// samples on, the 128-bit ones take shorter rows.
const ConvertRowKernels& ConvertRows(std::int64_t n);
