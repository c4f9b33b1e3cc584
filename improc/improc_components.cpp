#include "improc/improc_components.h"

#include "arch/component_registry.h"
#include "improc/checkbox/checkbox_recognizer2.h"
#include "improc/checkbox_recognizer.h"

namespace qz::improc {

namespace {

// "checkbox_recognizer" and "checkbox_recognizer3" take their places around
// "checkbox_recognizer2" when they are built.
const std::vector<arch::Registration>& CheckBoxRecognizers() {
  static const std::vector<arch::Registration> table = {
      {"checkbox_recognizer2", &arch::RegisterImpl<qz::omr::CheckBoxRecognizerInterface, qz::omr::CheckBoxRecognizer2>},
  };
  return table;
}

}  // namespace

void RegisterComponents() { arch::RegisterTable(CheckBoxRecognizers()); }

std::vector<std::string> GetRegisteredCheckBoxRecognizerKeys() { return arch::KeysOfTable(CheckBoxRecognizers()); }

}  // namespace qz::improc
