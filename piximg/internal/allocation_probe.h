#pragma once
// Bookkeeping of the image core's memory requests: every pixel block and every
// chunk of heap working memory is taken and given back through these counters,
// so that tests can make a chosen request fail and check that nothing is left
// behind after a refused call.

#include <cstdint>

namespace piximg_internal {

// Asks whether the next request may go to the allocator; false only while a
// test has asked for failures. Each call uses up one permitted request.
bool AllocationPermitted();
// Records a block taken (+1) or given back (-1).
void CountAllocation(int delta);

}  // namespace piximg_internal

// Test-only switches. Production code never calls them.
namespace piximg_testing {

// The next `successes` requests succeed and every later one fails as if memory
// were exhausted; a negative count (the default) lets every request through.
void FailAllocationsAfter(std::int64_t successes);
// Blocks taken minus blocks given back since the process started.
std::int64_t LiveAllocations();

}  // namespace piximg_testing
