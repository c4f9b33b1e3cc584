#pragma once
// Registration of the text module's components: the vertical segmentators,
// the deskewer engines and the deshearer engines. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up; the
// first registration of a key wins.

#include <string>
#include <vector>

namespace qz::text {

void RegisterComponents();

// The keys that RegisterComponents registers, per interface, in its order.
std::vector<std::string> GetRegisteredVerticalSegmentatorKeys();
std::vector<std::string> GetRegisteredDeskewerEngineKeys();
std::vector<std::string> GetRegisteredDeshearerEngineKeys();

}  // namespace qz::text
