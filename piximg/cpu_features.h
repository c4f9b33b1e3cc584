#pragma once
// The one processor-feature flag of the code base. Each family of vector
// kernels asks it in one place, the chooser of its table of row routines
// (piximg/internal/kernel_table.h), and runs its *_avx2.cpp routines only
// when it says yes; without it they run 128-bit code, which every x86-64
// processor has. Both paths give the same bytes.

namespace piximg {

// True when the processor has AVX2 and the operating system saves the 256-bit
// register state. Computed once, thread-safely, at first use.
bool CpuHasAvx2();

}  // namespace piximg

// Test-only switch: forces every kernel onto its non-AVX2 path so that tests
// can compare the two byte for byte. Production code never calls it.
namespace piximg_testing {
void ForceNoAvx2(bool force);
}  // namespace piximg_testing
