#include "piximg/internal/allocation_probe.h"

#include <atomic>

namespace {

std::atomic<std::int64_t> g_successes_left{-1};
std::atomic<std::int64_t> g_live{0};

}  // namespace

namespace piximg_internal {

bool AllocationPermitted() {
  std::int64_t left = g_successes_left.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (g_successes_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return true;
  }
  return true;
}

void CountAllocation(int delta) { g_live.fetch_add(delta, std::memory_order_relaxed); }

}  // namespace piximg_internal

namespace piximg_testing {

void FailAllocationsAfter(std::int64_t successes) {
  g_successes_left.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

std::int64_t LiveAllocations() { return g_live.load(std::memory_order_relaxed); }

}  // namespace piximg_testing
