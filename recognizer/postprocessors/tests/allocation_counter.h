#pragma once
// The test binary's operator new counts the allocations of each thread.

#include <cstddef>

namespace tolvex_internal::testing {

std::size_t AllocationsOfThisThread();

}  // namespace tolvex_internal::testing
