#pragma once
// Registration of the module's components: the built-in template finders and
// composite engines, and the feature-set kinds "combination" and "dummy". The
// engine's one registration list (engine/engine_components.cpp) calls it at
// start-up; the first registration of a key wins.

#include <string>
#include <vector>

namespace qz::tplfinder {

void RegisterComponents();

// The finder keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredFinderKeys();
// The template-feature kinds it registers, in its order.
std::vector<std::string> GetRegisteredTemplateFeatureKeys();

}  // namespace qz::tplfinder
