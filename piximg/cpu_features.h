#pragma once
// The one processor-feature flag of the code base. Kernels with a 256-bit
// variant ask it before entering their *_avx2.cpp path; without it they run
// 128-bit code, which every x86-64 processor has. Both paths give the same bytes.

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
