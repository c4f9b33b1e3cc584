#include "piximg/cpu_features.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>

namespace {

bool DetectAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax < 7) return false;
  // The OS must have enabled XSAVE and save the XMM and YMM state (XCR0 bits 1, 2).
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool osxsave = (ecx >> 27) & 1u;
  const bool avx = (ecx >> 28) & 1u;
  if (!osxsave || !avx) return false;
  std::uint32_t xcr0_lo = 0, xcr0_hi = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  if ((xcr0_lo & 0x6u) != 0x6u) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx >> 5) & 1u;
}

std::atomic<bool> g_force_no_avx2{false};

}  // namespace

namespace piximg {

bool CpuHasAvx2() {
  static const bool detected = DetectAvx2();
  return detected && !g_force_no_avx2.load(std::memory_order_relaxed);
}

}  // namespace piximg

namespace piximg_testing {
void ForceNoAvx2(bool force) { g_force_no_avx2.store(force, std::memory_order_relaxed); }
}  // namespace piximg_testing
