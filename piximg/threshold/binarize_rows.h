#pragma once
// Row routines of the two-level writer for byte samples: out[i] = 0 when
// in[i] < threshold, else 255, both swapped by invert. Each does the leading
// whole vector steps of a run of n samples and returns how many samples it
// did; the caller writes the rest one by one. out may be in itself.

#include <cstdint>

// 16 samples per step, any x86-64 processor.
std::int64_t BinarizeBytesSse(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                              std::uint8_t threshold, bool invert);
// 32 samples per step; only after piximg::CpuHasAvx2() returned true.
std::int64_t BinarizeBytesAvx2(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                               std::uint8_t threshold, bool invert);

struct BinarizeRowKernels {
  std::int64_t (*bytes)(std::uint8_t* out, const std::uint8_t* in, std::int64_t n, std::uint8_t threshold,
                        bool invert);
};
// The routines for this processor.
const BinarizeRowKernels& BinarizeRows();
