// Engine configuration files: the bytes are the configuration file (whose
// documents list, document descriptions and components name the same bytes
// again, so nesting is guarded by the engine core). Every failure is an
// exception, never a crash, an overread or a hang.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "arch/testing/memory_bundle.h"
#include "common/json_document.h"
#include "fpw/fpw_components.h"
#include "recognizer/session/engine_resources.h"
#include "tplfinder/tplfinder_components.h"
#include "zpw/zpw_components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered =
      (qz::tplfinder::RegisterComponents(), qz::zpw::RegisterComponents(), qz::fpw::RegisterComponents(), true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, size % 2 == 0);
  try {
    const qz::yajl::Document document = qz::yajl::LoadDocument(bundle.root);
    tolvex_internal::EngineResources resources(qz::yajl::Node(document), bundle.root.GetDirectory());
    static_cast<void>(resources.documents->GetDocumentTypes());
    static_cast<void>(resources.template_index.Get());
  } catch (const std::exception&) {
  }
  return 0;
}
