#pragma once
// 256-bit run of the typed conversion of single-precision samples to bytes:
// converts the leading whole steps of 32 samples of a run of n and answers how
// many it did; the caller finishes the run with the 128-bit rule, which gives
// the same bytes. Only after piximg::CpuHasAvx2() returned true.

#include <cstdint>

std::int64_t ConvertRunReal32ToUint8(std::uint8_t* dst, const float* src, std::int64_t n);

struct TypedConvertRowKernels {
  std::int64_t (*r32_to_u8)(std::uint8_t* dst, const float* src, std::int64_t n);
};
// The routines for this processor; without AVX2 they do nothing (0 samples)
// and the caller's 128-bit loop takes the whole run.
const TypedConvertRowKernels& TypedConvertRows();
