#include "mrz/mrz_components.h"

#include "arch/component_registry.h"
#include "mrz/formatters/mrz_formatter.h"
#include "mrz/formatters/mrz_formatter_new.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"
#include "mrz/selectors/anypassport_mrz_lines_selector.h"
#include "mrz/selectors/mrz_lines_selector.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

namespace {

struct Registration {
  const char* key;
  int (*registration)(const std::string& key);
};

const std::vector<Registration>& Postprocessors() {
  static const std::vector<Registration> table = {
      {"mrz_formatter", &arch::RegisterImpl<Postprocessor, MrzFormatter>},
      {"mrz_formatter_new", &arch::RegisterImpl<Postprocessor, MrzFormatterNew>},
      {"mrz_lines_selector", &arch::RegisterImpl<Postprocessor, MrzLinesSelector>},
      {"anypassport_mrz_lines_selector", &arch::RegisterImpl<Postprocessor, AnypassportMrzLinesSelector>},
      {"mrz_spaces_remover_postprocessor", &arch::RegisterImpl<Postprocessor, MrzSpacesRemoverPostprocessor>},
      {"validate", &arch::RegisterImpl<Postprocessor, ValidateFieldsPostprocessor>},
      {"mrz_proprietor", &arch::RegisterImpl<Postprocessor, ProprietorPostprocessor>},
      {"mrz_filler", &arch::RegisterImpl<Postprocessor, FillerPostprocessor>},
      {"filler_formatter", &arch::RegisterImpl<Postprocessor, FillerFormatter>},
      {"name_splitter", &arch::RegisterImpl<Postprocessor, NameSplitter>},
  };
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
