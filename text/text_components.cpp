#include "text/text_components.h"

#include "arch/component_registry.h"
#include "text/deshear/dummy_deshearer_engine.h"
#include "text/deshearer_engine.h"

namespace qz::text {

namespace {

// In the order in which the keys should win; the estimating engines join it
// after "dummy".
const std::vector<arch::Registration>& DeshearerEngines() {
  static const std::vector<arch::Registration> table = {
      {"dummy", &qz::ocr::RegisterDeshearerEngine<qz::ocr::DummyDeshearerEngine>},
  };
  return table;
}

}  // namespace

void RegisterComponents() { arch::RegisterTable(DeshearerEngines()); }

std::vector<std::string> GetRegisteredDeshearerEngineKeys() { return arch::KeysOfTable(DeshearerEngines()); }

}  // namespace qz::text
