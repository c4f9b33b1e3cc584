#include "id/engine_components.h"

#include <initializer_list>
#include <mutex>

#include "fpw/fpw_components.h"
#include "fpw/groups/field_group_components.h"
#include "improc/improc_components.h"
#include "mrz/mrz_components.h"
#include "nn/ocrengine/ocr_engine_components.h"
#include "ocr/ocr_components.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/mrz_engine/mrz_zone_processor.h"
#include "recognizer/postprocessors/document_postprocessors.h"
#include "recognizer/session/recognizer_components.h"
#include "recognizer/template_image/template_image_integrator.h"
#include "text/text_components.h"
#include "tplfinder/tplfinder_components.h"
#include "zpw/zpw_components.h"

namespace qz::id {

void RegisterEngineComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Every module linked into the engine that provides components adds its
    // registration function here, in the order in which its keys should win
    // (the first registration of a key wins).
    const std::initializer_list<void (*)()> registrations = {
        qz::ocr::RegisterComponents,
        tolvex_internal::RegisterDocumentPostprocessors,
        tolvex_internal::RegisterRecognizerComponents,
        qz::ocr::RegisterMrzComponents,
        qz::ocr::RegisterOcrEngineComponents,
        qz::tplfinder::RegisterComponents,
        qz::zpw::RegisterComponents,
        qz::fpw::RegisterComponents,
        qz::text::RegisterComponents,
        qz::improc::RegisterComponents,
        tolvex_internal::RegisterFieldGroupProcessors,
        tolvex_internal::RegisterMrzEngineComponents,
        qz::image_integrator::RegisterImageIntegrators,
        tolvex_internal::RegisterTemplateImageIntegrators,
    };
    for (const auto registration : registrations) registration();
  });
}

}  // namespace qz::id
