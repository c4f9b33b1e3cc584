#pragma once
// Row routines of the dilation: dst[i] = max(a[i], b[i]) over n bytes, i
// ascending, each block loaded before it is stored, so that dst may be a and
// b may lie ahead of dst in the same array (the doubling steps rely on both).
// Each does the leading whole vector steps and returns how many samples it
// did; the caller does the rest one by one.

#include <cstdint>

// 16 samples per step, any x86-64 processor.
std::int64_t MaxBytesSse(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n);
// 32 samples per step; only after piximg::CpuHasAvx2() returned true.
std::int64_t MaxBytesAvx2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n);

struct MaxRowKernels {
  std::int64_t (*bytes)(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n);
};
// The routines for this processor.
const MaxRowKernels& MaxRows();
