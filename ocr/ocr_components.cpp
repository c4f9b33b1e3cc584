#include "ocr/ocr_components.h"

#include "arch/component_registry.h"
#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/common_field_integrator.h"
#include "ocr/field_integration/dummy_field_integrator.h"
#include "ocr/field_integration/test_field_integrator.h"
#include "ocr/postprocessor.h"
#include "ocr/postprocessors/alphabet_postprocessor.h"
#include "ocr/postprocessors/clone_postprocessor.h"
#include "ocr/postprocessors/dummy_postprocessor.h"
#include "ocr/postprocessors/levdict_postprocessor.h"
#include "ocr/postprocessors/levdict_substring_postprocessor.h"
#include "ocr/postprocessors/multi_sequence_postprocessor.h"
#include "ocr/postprocessors/phone_number_selector_postprocessor.h"
#include "ocr/postprocessors/renaming_postprocessor.h"
#include "ocr/postprocessors/selector_postprocessor.h"
#include "ocr/postprocessors/set_confidence_postprocessor.h"
#include "ocr/postprocessors/trigram_postprocessor.h"
#include "ocr/string_integration/dummy_integrator.h"
#include "ocr/string_integration/multimodal_integrator.h"
#include "ocr/string_integration/rejectors.h"
#include "ocr/string_integration/rover_integrator.h"
#include "ocr/string_integration/stoppers.h"
#include "ocr/string_integration/token_integrator.h"

namespace qz::ocr {

namespace {

// The generic postprocessors in their registration order. A key whose class
// comes with a later part of the engine is added at its place in this order:
// clone, dummy, set_confidence, levdict, alphabet, trigram,
// field_value_dispatcher, field_name_dispatcher, formatter_dispatcher,
// multisequence, multichoise, date, cards_name, stub, new_field, merge,
// renaming, integrator, separated_words, levdict_substring, replacer,
// splitter, extractor, length_filter, reverser, single_side_cropper, padding,
// cjk_merger, attributes, selector, phone_number_selector, substring,
// field_content_checker, double_alphabet, clutter_remover, symbols_inserter,
// filter, field_register_checker, license_plate.
const std::vector<arch::Registration>& Postprocessors() {
  static const std::vector<arch::Registration> table = {
      {"clone", &arch::RegisterImpl<Postprocessor, ClonePostprocessor>},
      {"dummy", &arch::RegisterImpl<Postprocessor, DummyPostprocessor>},
      {"set_confidence", &arch::RegisterImpl<Postprocessor, SetConfidencePostprocessor>},
      {"levdict", &arch::RegisterImpl<Postprocessor, LevDictPostprocessor>},
      {"alphabet", &arch::RegisterImpl<Postprocessor, AlphabetPostprocessor>},
      {"trigram", &arch::RegisterImpl<Postprocessor, TrigramPostprocessor>},
      {"multisequence", &arch::RegisterImpl<Postprocessor, MultiSequencePostprocessor>},
      {"renaming", &arch::RegisterImpl<Postprocessor, RenamingPostprocessor>},
      {"levdict_substring", &arch::RegisterImpl<Postprocessor, LevDictSubStringPostprocessor>},
      {"selector", &arch::RegisterImpl<Postprocessor, SelectorPostprocessor>},
      {"phone_number_selector", &arch::RegisterImpl<Postprocessor, PhoneNumberSelectorPostprocessor>},
  };
  return table;
}

// The rejectors, string integrators and stoppers, each interface in its
// registration order.
const std::vector<arch::Registration>& StringIntegrationComponents() {
  static const std::vector<arch::Registration> table = {
      {"common", &arch::RegisterImpl<Rejector, CommonRejector>},
      {"worst_character", &arch::RegisterImpl<Rejector, WorstCharacterRejector>},
      {"multisequence", &arch::RegisterImpl<Rejector, MultiSequenceRejector>},
      {"attributes", &arch::RegisterImpl<Rejector, AttributeRejector>},
      {"multimodal", &arch::RegisterImpl<OcrStringIntegrator, MultimodalIntegrator>},
      {"token", &arch::RegisterImpl<OcrStringIntegrator, TokenIntegrator>},
      {"rover", &arch::RegisterImpl<OcrStringIntegrator, RoverIntegrator>},
      {"dummy", &arch::RegisterImpl<OcrStringIntegrator, DummyIntegrator>},
      {"rover_experimental", &arch::RegisterImpl<OcrStringIntegrator, RoverExperimentalIntegrator>},
      {"dummy", &arch::RegisterImpl<Stopper, DummyStopper>},
      {"simple", &arch::RegisterImpl<Stopper, SimpleStopper>},
      {"counting", &arch::RegisterImpl<Stopper, CountingStopper>},
      {"value", &arch::RegisterImpl<Stopper, ValueStopper>},
  };
  return table;
}

// The field integrators in their registration order; the document-specific
// integrators of other modules register into the same registry.
const std::vector<arch::Registration>& FieldIntegrators() {
  static const std::vector<arch::Registration> table = {
      {"common", &arch::RegisterImpl<OcrFieldIntegrator, CommonOcrFieldIntegrator>},
      {"dummy", &arch::RegisterImpl<OcrFieldIntegrator, DummyOcrFieldIntegrator>},
      {"test", &arch::RegisterImpl<OcrFieldIntegrator, TestOcrFieldIntegrator>},
      {"frequency_attributes", &arch::RegisterImpl<OcrFieldIntegrator, OcrFieldFrequencyAttributesIntegrator>},
      {"average_attributes", &arch::RegisterImpl<OcrFieldIntegrator, OcrFieldAveAttributesIntegrator>},
      {"priority_attributes", &arch::RegisterImpl<OcrFieldIntegrator, OcrFieldPriorAttributesIntegrator>},
      {"merge_attributes", &arch::RegisterImpl<OcrFieldIntegrator, OcrFieldMergeAttributesIntegrator>},
      {"multi_attributes", &arch::RegisterImpl<OcrFieldIntegrator, MultiAttributesIntegrator>},
      {"last_value_attributes", &arch::RegisterImpl<OcrFieldIntegrator, OcrFieldLastValueAttributesIntegrator>},
  };
  return table;
}

}  // namespace

void RegisterComponents() {
  arch::RegisterTable(Postprocessors());
  arch::RegisterTable(StringIntegrationComponents());
  arch::RegisterTable(FieldIntegrators());
}

std::vector<std::string> GetRegisteredFieldIntegratorKeys() { return arch::KeysOfTable(FieldIntegrators()); }

std::vector<std::string> GetRegisteredPostprocessorKeys() { return arch::KeysOfTable(Postprocessors()); }

}  // namespace qz::ocr
