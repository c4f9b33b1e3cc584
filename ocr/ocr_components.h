#pragma once
// Registration of the module's components: the generic postprocessors, then
// the rejectors, string integrators and stoppers. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up; the
// first registration of a key wins.

#include <string>
#include <vector>

namespace qz::ocr {

void RegisterComponents();

// The postprocessor keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredPostprocessorKeys();

}  // namespace qz::ocr
