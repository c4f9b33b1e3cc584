#include "mrz/mrz_components.h"

#include "arch/component_registry.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

namespace {

struct Registration {
  const char* key;
  int (*registration)(const std::string& key);
};

const std::vector<Registration>& Postprocessors() {
  static const std::vector<Registration> table = {};
  return table;
}

}  // namespace

void RegisterMrzComponents() {
  for (const Registration& entry : Postprocessors()) entry.registration(entry.key);
}

std::vector<std::string> GetRegisteredMrzPostprocessorKeys() {
  std::vector<std::string> keys;
  for (const Registration& entry : Postprocessors()) keys.push_back(entry.key);
  return keys;
}

}  // namespace qz::ocr
