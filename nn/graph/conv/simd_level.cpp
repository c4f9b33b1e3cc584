// The SIMD level of the convolution layers' multipliers, from what the
// processor and the operating system report.

#include <cpuid.h>

#include <atomic>

#include "nn/graph/conv_layer.h"
#include "piximg/cpu_features.h"

namespace nnalgebra {

namespace {

constexpr std::uint32_t kSse41 = 1u << 19;
constexpr std::uint32_t kSse42 = 1u << 20;
constexpr std::uint32_t kOsXsave = 1u << 27;
constexpr std::uint32_t kAvx = 1u << 28;
constexpr std::uint32_t kAvx2 = 1u << 5;
constexpr std::uint32_t kAvx512F = 1u << 16;
// XCR0: SSE and AVX state; AVX-512 adds the opmask, ZMM0-15 upper and ZMM16-31 state.
constexpr std::uint64_t kYmmState = 0x6;
constexpr std::uint64_t kZmmState = 0xE6;

CpuIdReading ReadProcessor() {
  CpuIdReading r;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return r;
  r.maxBasicLeaf = a;
  if (a < 1) return r;
  __cpuid(1, a, b, c, d);
  r.leaf1Ecx = c;
  if ((c & kOsXsave) != 0) {
    std::uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    r.xcr0 = (static_cast<std::uint64_t>(hi) << 32) | lo;
  }
  if (r.maxBasicLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    r.leaf7Ebx = b;
  }
  return r;
}

std::atomic<CpuIdReading (*)()> g_reader{nullptr};

}  // namespace

int SimdLevelOf(const CpuIdReading& r) {
  if (r.maxBasicLeaf < 1) return 0;
  int level = (r.leaf1Ecx & (kSse41 | kSse42)) != 0 ? 1 : 0;
  if (r.maxBasicLeaf < 7) return level;
  const bool avxState = (r.leaf1Ecx & kOsXsave) != 0 && (r.leaf1Ecx & kAvx) != 0 && (r.xcr0 & kYmmState) == kYmmState;
  if (!avxState) return level;
  if ((r.leaf7Ebx & kAvx512F) != 0 && (r.xcr0 & kZmmState) == kZmmState) return 3;
  if ((r.leaf7Ebx & kAvx2) != 0) return 2;
  return level;
}

int DetectSimdLevel() {
  CpuIdReading (*reader)() = g_reader.load(std::memory_order_acquire);
  const int level = SimdLevelOf(reader != nullptr ? reader() : ReadProcessor());
  // No 256-bit code runs where the one processor flag says no.
  return level >= 2 && !piximg::CpuHasAvx2() ? 1 : level;
}

void SetCpuIdReaderForTesting(CpuIdReading (*reader)()) { g_reader.store(reader, std::memory_order_release); }

}  // namespace nnalgebra
