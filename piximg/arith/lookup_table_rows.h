#pragma once
// Row routines of the byte-to-byte table look-up: out[i] = table[in[i]] for a
// 256-entry table of bytes, through byte shuffles of the sixteen 16-entry
// rows of the table. Each does the leading whole vector steps of a run of n
// samples and returns how many samples it did; the caller looks up the rest
// one by one. out may be in itself; no other overlap. With stream (out and in
// apart) the stores bypass the caches: for outputs far larger than the caches
// this spares reading the destination in.

#include <cstdint>

// 16 samples per step, any x86-64 processor with SSE4.2.
std::int64_t LookUpBytesSse(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* table,
                            std::int64_t n, bool stream);
// 32 samples per step; only after piximg::CpuHasAvx2() returned true.
std::int64_t LookUpBytesAvx2(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* table,
                             std::int64_t n, bool stream);

struct LookupRowKernels {
  std::int64_t (*bytes)(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* table, std::int64_t n,
                        bool stream);
};
// The routines for this processor.
const LookupRowKernels& LookupRows();
