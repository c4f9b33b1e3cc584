#pragma once
// Registration of the module's zone workflows. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up; the
// first registration of a key wins.

#include <string>
#include <vector>

namespace qz::zpw {

void RegisterComponents();

// The zone-workflow keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredZoneWorkflowKeys();

}  // namespace qz::zpw
