#pragma once
// Row routines of the sample sums: the sum of n bytes, 64-bit. Each does the
// leading whole vector steps and returns how many samples it did; the caller
// adds the rest one by one.

#include <cstdint>

// 64 samples per step, then 16; any x86-64 processor.
std::int64_t SumBytesSse(const std::uint8_t* in, std::int64_t n, std::uint64_t& sum);
// 128 samples per step, then 32; only after piximg::CpuHasAvx2() returned
// true.
std::int64_t SumBytesAvx2(const std::uint8_t* in, std::int64_t n, std::uint64_t& sum);

struct SumRowKernels {
  std::int64_t (*bytes)(const std::uint8_t* in, std::int64_t n, std::uint64_t& sum);
};
// The routines for this processor.
const SumRowKernels& SumRows();
