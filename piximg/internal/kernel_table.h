#pragma once
// How a family of vector kernels is chosen. Each family lists its row
// routines in a table (a struct of function pointers) with one instance per
// instruction set, 128-bit code that every x86-64 processor runs and 256-bit
// AVX2 code; its operations ask the family's chooser once per call and run
// the routines of the table it returns. The choice follows CpuHasAvx2() on
// every call, so the tests' switch to the 128-bit path takes effect at once.

#include "piximg/cpu_features.h"

namespace piximg_internal {

template <typename Table>
const Table& ForThisCpu(const Table& sse, const Table& avx2) {
  return piximg::CpuHasAvx2() ? avx2 : sse;
}

}  // namespace piximg_internal
