#pragma once
// Registration of the module's field workflows. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up; the
// first registration of a key wins. Keys of workflows that other modules
// build ("cropping", "stamp", "multistring") are registered there.

#include <string>
#include <vector>

namespace qz::fpw {

void RegisterComponents();

// The field-workflow keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredFieldWorkflowKeys();

}  // namespace qz::fpw
