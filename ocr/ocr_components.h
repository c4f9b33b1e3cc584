#pragma once
// Registration of the module's components: the generic postprocessors, then
// the rejectors, string integrators and stoppers. The engine's one
// registration list (engine/engine_components.cpp) calls it at start-up; the
// first registration of a key wins.

#include <string>
#include <vector>

namespace qz::ocr {

// One entry of a module's table of postprocessor keys: the key and the
// registration of its class (arch::RegisterImpl<Postprocessor, Class>); the
// tables of other interfaces' keys use it alike.
struct PostprocessorRegistration {
  const char* key;
  int (*registration)(const std::string& key);
};

// Registers the table's keys in order; the keys of a table, in order.
void RegisterPostprocessors(const std::vector<PostprocessorRegistration>& table);
std::vector<std::string> PostprocessorKeys(const std::vector<PostprocessorRegistration>& table);

void RegisterComponents();

// The postprocessor keys that RegisterComponents registers, in its order.
std::vector<std::string> GetRegisteredPostprocessorKeys();

}  // namespace qz::ocr
