#pragma once
// Registration of the module's components (the checkbox recognizers). The
// engine's one registration list (engine/engine_components.cpp) calls it at
// start-up; the first registration of a key wins.

#include <string>
#include <vector>

namespace qz::improc {

void RegisterComponents();

// The checkbox-recognizer keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredCheckBoxRecognizerKeys();

}  // namespace qz::improc
