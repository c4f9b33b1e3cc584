// Document descriptions: the bytes are a description file (whose template,
// rejector, workflow, processor and forensic files name the same bytes
// again, so nesting is guarded by the engine core). A document that loads is
// walked through the model's lookups; every failure is an exception, never a
// crash, an overread or a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "arch/testing/memory_bundle.h"
#include "fpw/fpw_components.h"
#include "recognizer/documents/document_collection.h"
#include "tplfinder/tplfinder_components.h"
#include "zpw/zpw_components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered =
      (qz::tplfinder::RegisterComponents(), qz::zpw::RegisterComponents(), qz::fpw::RegisterComponents(), true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, size % 2 == 0);
  try {
    tolvex_internal::DocumentCollection collection;
    collection.AddDocument(bundle.root);
    for (const std::string& type : collection.GetDocumentTypes()) {
      const tolvex_internal::Document& document = *collection.GetDocumentGroup(type);
      for (const std::string& key : document.GetTemplateNames()) {
        const tolvex_internal::DocumentTemplate& tpl = *document.GetTemplate(key);
        for (const std::string& zone : tpl.GetZoneNames()) static_cast<void>(tpl.GetZone(zone)->GetZoneName());
        for (const std::string& group : tpl.GetFieldGroupNames()) static_cast<void>(tpl.GetFieldGroup(group)->GetNames());
        static_cast<void>(document.IsKeyTemplate(key));
      }
      static_cast<void>(document.GetCumulativeConfidenceThresholds());
    }
  } catch (const std::exception&) {
  }
  return 0;
}
