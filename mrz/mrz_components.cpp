#include "mrz/mrz_components.h"

#include "arch/component_registry.h"
#include "mrz/formatters/mrz_formatter.h"
#include "mrz/formatters/mrz_formatter_new.h"
#include "mrz/mrz_integrator.h"
#include "mrz/mrz_postprocessor.h"
#include "mrz/mrz_tplfinder.h"
#include "mrz/mrz_wrdgen_postprocessors.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"
#include "mrz/selectors/anypassport_mrz_lines_selector.h"
#include "mrz/selectors/mrz_lines_selector.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

namespace {

const std::vector<arch::Registration>& Postprocessors() {
  static const std::vector<arch::Registration> table = {
      {"mrz_formatter", &arch::RegisterImpl<Postprocessor, MrzFormatter>},
      {"mrz_formatter_new", &arch::RegisterImpl<Postprocessor, MrzFormatterNew>},
      {"mrz_postprocessor", &arch::RegisterImpl<Postprocessor, MrzPostprocessor>},
      {"mrz_lines_selector", &arch::RegisterImpl<Postprocessor, MrzLinesSelector>},
      {"anypassport_mrz_lines_selector", &arch::RegisterImpl<Postprocessor, AnypassportMrzLinesSelector>},
      {"mrz_spaces_remover_postprocessor", &arch::RegisterImpl<Postprocessor, MrzSpacesRemoverPostprocessor>},
      {"mrz_wrdgen_country", &arch::RegisterImpl<Postprocessor, WrdgenCountryPostprocessor>},
      {"mrz_wrdgen_date", &arch::RegisterImpl<Postprocessor, WrdgenDatePostprocessor>},
      {"mrz_wrdgen_doccode", &arch::RegisterImpl<Postprocessor, WrdgenDocCodePostprocessor>},
      {"mrz_wrdgen_docnumber", &arch::RegisterImpl<Postprocessor, WrdgenDocNumPostprocessor>},
      {"mrz_wrdgen_name", &arch::RegisterImpl<Postprocessor, WrdgenNamePostprocessor>},
      {"mrz_wrdgen_optdata_rus_passport", &arch::RegisterImpl<Postprocessor, WrdgenOptDataRusPassportPostprocessor>},
      {"validate", &arch::RegisterImpl<Postprocessor, ValidateFieldsPostprocessor>},
      {"mrz_proprietor", &arch::RegisterImpl<Postprocessor, ProprietorPostprocessor>},
      {"mrz_filler", &arch::RegisterImpl<Postprocessor, FillerPostprocessor>},
      {"filler_formatter", &arch::RegisterImpl<Postprocessor, FillerFormatter>},
      {"name_splitter", &arch::RegisterImpl<Postprocessor, NameSplitter>},
      {"mrz_long_number_merger", &arch::RegisterImpl<Postprocessor, MrzLongNumberMergerPostprocessor>},
  };
  return table;
}

}  // namespace

void RegisterMrzComponents() {
  arch::RegisterTable(Postprocessors());
  arch::RegisterImpl<OcrStringIntegrator, MrzIntegrator>("mrz_integrator");
  // The line-graph MRZ finder; the "mrz" zone workflow over the segmenting
  // engine shares the key in the zone-workflow registry.
  arch::RegisterImpl<tplfinder::TplFinderEngineInteface, tplfinder::MrzTplFinder>("mrz");
}

std::vector<std::string> GetRegisteredMrzPostprocessorKeys() { return arch::KeysOfTable(Postprocessors()); }

}  // namespace qz::ocr
