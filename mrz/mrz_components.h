#pragma once
// Registration of the MRZ postprocessors and the string integrator
// "mrz_integrator". The engine's one registration list
// (engine/engine_components.cpp) calls it at start-up, after the OCR
// module's; the first registration of a key wins.

#include <string>
#include <vector>

namespace qz::ocr {

void RegisterMrzComponents();

// The postprocessor keys that RegisterMrzComponents registers, in its order.
std::vector<std::string> GetRegisteredMrzPostprocessorKeys();

}  // namespace qz::ocr
