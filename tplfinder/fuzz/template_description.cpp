// Template and forensic description files: whatever the bytes, reading them
// ends in a record or an exception. Every path of the bundle names the same
// bytes, so the description's feature set and forensic description are read
// from them too.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "arch/testing/memory_bundle.h"
#include "tplfinder/forensic_template_features.h"
#include "tplfinder/template_configuration.h"
#include "tplfinder/tplfinder_components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (qz::tplfinder::RegisterComponents(), true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, false);
  try {
    const qz::tplfinder::TemplateConfiguration record(bundle.root);
    record.HasMrzAttribute();
  } catch (const std::exception&) {
  }
  try {
    const auto forensic = bundle.root.GetComponent<qz::tplfinder::ForensicTemplateFeatures>();
    for (const auto& [name, field] : forensic->GetInternalFields()) {
      if (field.area_kind != qz::tplfinder::ForensicInternalField::kNoArea) {
        field.IntersectionArea({-5, -5, 100, 100});
        field.Contains(3, 4);
      }
    }
    forensic->FindOvdTemplateName(7);
  } catch (const std::exception&) {
  }
  return 0;
}
