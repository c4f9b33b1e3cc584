#pragma once
// Registration of the field-group processors of this module. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up, so
// every key, "checkboxes_recog" included, exists before the first bundle
// loads; the first registration of a key wins.

#include <string>
#include <vector>

namespace tolvex_internal {

void RegisterFieldGroupProcessors();

// The keys that RegisterFieldGroupProcessors registers, in its order.
std::vector<std::string> GetRegisteredFieldGroupProcessorKeys();

}  // namespace tolvex_internal
