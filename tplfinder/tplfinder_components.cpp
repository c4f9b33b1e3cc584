#include "tplfinder/tplfinder_components.h"

#include "arch/component_registry.h"
#include "tplfinder/composite/dispatcher_engine.h"
#include "tplfinder/composite/first_response_engine.h"
#include "tplfinder/composite/multi_choice_engine.h"
#include "tplfinder/composite/multi_combination_engine.h"
#include "tplfinder/composite/multi_sequence_engine.h"
#include "tplfinder/composite/multi_state_engine.h"
#include "tplfinder/simple/cloning_tplfinder.h"
#include "tplfinder/simple/dummy_tplfinder.h"
#include "tplfinder/simple/orientation_tplfinder.h"
#include "tplfinder/simple/padding_tplfinder.h"
#include "tplfinder/template_features.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

namespace {

struct Registration {
  const char* key;
  int (*registration)(const std::string& key);
};

// The finders of this module in the order of the engine's key table. The
// finders of other modules (frame feature extractors, MRZ, detector-driven,
// passport-page, document-specific, feature-matcher and flexible-form
// finders) are registered by their own modules.
const std::vector<Registration>& Finders() {
  static const std::vector<Registration> table = {
      {"dummy", &arch::RegisterImpl<TplFinderEngineInteface, DummyTplFinderEngine>},
      {"orientation", &arch::RegisterImpl<TplFinderEngineInteface, OrientationTplFinderEngine>},
      {"padding", &arch::RegisterImpl<TplFinderEngineInteface, PaddingTplFinderEngine>},
      {"cloning", &arch::RegisterImpl<TplFinderEngineInteface, CloningTplFinderEngine>},
      {"multi_state", &arch::RegisterImpl<TplFinderEngineInteface, MultiStateEngine>},
      {"multi_sequence", &arch::RegisterImpl<TplFinderEngineInteface, MultiSequenceEngine>},
      {"multi_choice", &arch::RegisterImpl<TplFinderEngineInteface, MultiChoiceEngine>},
      {"multi_combination", &arch::RegisterImpl<TplFinderEngineInteface, MultiCombinationEngine>},
      {"dispatcher", &arch::RegisterImpl<TplFinderEngineInteface, DispatcherTplfinderEngine>},
      {"first_response", &arch::RegisterImpl<TplFinderEngineInteface, FirstResponseTplfinderEngine>},
  };
  return table;
}

const std::vector<Registration>& FeatureKinds() {
  static const std::vector<Registration> table = {
      {"combination", &arch::RegisterImpl<TemplateFeatures, CombinationTemplateFeatures>},
      {"dummy", &arch::RegisterImpl<TemplateFeatures, DummyTemplateFeatures>},
  };
  return table;
}

std::vector<std::string> KeysOf(const std::vector<Registration>& table) {
  std::vector<std::string> keys;
  for (const Registration& entry : table) keys.push_back(entry.key);
  return keys;
}

}  // namespace

void RegisterComponents() {
  for (const Registration& entry : Finders()) entry.registration(entry.key);
  for (const Registration& entry : FeatureKinds()) entry.registration(entry.key);
}

std::vector<std::string> GetRegisteredFinderKeys() { return KeysOf(Finders()); }

std::vector<std::string> GetRegisteredTemplateFeatureKeys() { return KeysOf(FeatureKinds()); }

}  // namespace qz::tplfinder
