// The run steps that are not part of this build. Until a class's run step
// exists, running it fails with an error naming its key rather than passing
// the fields on as if they had been checked; whoever writes a run step
// removes the class from here.

#include "recognizer/postprocessors/checkers/document_number_checkers.h"
#include "recognizer/postprocessors/checkers/field_comparison_checkers.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/passport_ir_checks.h"
#include "recognizer/postprocessors/cleaners/normalize_postprocessor.h"
#include "recognizer/postprocessors/cleaners/text_cleaners.h"
#include "recognizer/postprocessors/dates/jpn_date_postprocessor.h"
#include "recognizer/postprocessors/internal/settings_readers.h"
#include "recognizer/postprocessors/selectors/field_selectors.h"
#include "recognizer/postprocessors/unconfigured/unconfigured_postprocessors.h"

namespace tolvex_internal {

#define TOLVEX_MISSING_RUN_STEP(Class, ...)                                                      \
  void Class::Postprocess(qz::ocr::OcrFieldCollection&, const std::map<std::string, std::string>&) \
      const {                                                                                    \
    internal::ThrowMissingRunStep(GetName());                                                    \
  }

TOLVEX_MISSING_RUN_STEP(SrbIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(TwnIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(TzaIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(RouIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(RouRpIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(KgzIdTinCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(SweIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(SsdCategoriesCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(SvkIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(SycIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(UgaIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(VnmIdNumberCheckerPostprocessor)
TOLVEX_UNCONFIGURED_POSTPROCESSORS(TOLVEX_MISSING_RUN_STEP)
TOLVEX_MISSING_RUN_STEP(UkrIdTinCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(EgyIdNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(CardNumberCheckerPostprocessor)
TOLVEX_MISSING_RUN_STEP(RusPassportP01IRPostprocessor)
TOLVEX_MISSING_RUN_STEP(RusPassportP04IRPostprocessor)
TOLVEX_MISSING_RUN_STEP(JpnDatePostprocessor)
TOLVEX_MISSING_RUN_STEP(GarbageRemover)
TOLVEX_MISSING_RUN_STEP(SymbolsNearDigitsReplacer)
TOLVEX_MISSING_RUN_STEP(LeaveSubstrings)
TOLVEX_MISSING_RUN_STEP(UsaRestrictionClutterRemovalPostprocessor)
TOLVEX_MISSING_RUN_STEP(LIChooserPostprocessor)
TOLVEX_MISSING_RUN_STEP(NormalizePostprocessor)
TOLVEX_MISSING_RUN_STEP(FieldSelectorPostprocessor)
TOLVEX_MISSING_RUN_STEP(FieldAlternativesSelectorPostprocessor)
TOLVEX_MISSING_RUN_STEP(CheckboxPostprocessor)

#undef TOLVEX_MISSING_RUN_STEP

}  // namespace tolvex_internal
