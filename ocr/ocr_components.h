#pragma once
// Registration of the module's components: the generic postprocessors, the
// rejectors, string integrators and stoppers, then the field integrators. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up; the
// first registration of a key wins.

#include <string>
#include <vector>

namespace qz::ocr {

void RegisterComponents();

// The postprocessor keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredPostprocessorKeys();
// The field integrator keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredFieldIntegratorKeys();

}  // namespace qz::ocr
