// Postprocessing configurations and zone attributes: the bytes are a
// document group's node and a template's node (whose slot, component,
// rejector, integrator and external files name the same bytes again, so
// nesting is guarded by the engine core), and a "checked_zones" text that is
// merged and rescaled. A group that loads runs its field slot list over a
// few fields. Every failure is an exception, never a crash, an overread or
// a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "arch/testing/memory_bundle.h"
#include "common/json_document.h"
#include "ocr/ocr_components.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/postprocessor_runs.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (qz::ocr::RegisterComponents(), true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, size % 2 == 0);
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const qz::yajl::Document document = qz::yajl::LoadDocument(bundle.root);
    const qz::yajl::Node node(document);
    try {
      const tolvex_internal::DataPostprocessor group(node, bundle.root.GetDirectory(), "grp");
      std::map<std::string, tolvex_internal::StringField> fields{
          {"name", tolvex_internal::StringField("name", qz::ocr::OcrField(qz::ocr::OcrString("AB"), {}))}};
      fields.at("name").field.attributes["checked_zones"] = text;
      std::map<std::string, qz::ocr::ImageField> images;
      std::map<std::string, tolvex_internal::StringField> cache;
      const std::map<std::string, std::string> options{{"enableForensicZones", "true"}};
      tolvex_internal::RunPostprocessorSlots(options, *group.postprocessors, options, nullptr, fields, images,
                                             {}, cache);
      static_cast<void>(tolvex_internal::CollectRequiredFields(group, {}, {"name"}, {}, {}));
    } catch (const std::exception&) {
    }
    try {
      const std::unique_ptr<tolvex_internal::DocumentTemplate> tpl = std::make_unique<tolvex_internal::DocumentTemplate>();
      const tolvex_internal::TmplPostprocessor stage(node, bundle.root.GetDirectory(), "doc", &tpl);
      static_cast<void>(stage.GetRequiredFields({"name", "__type__"}));
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
  }
  try {
    static_cast<void>(tolvex_internal::MergeCheckedZones({text, text}));
  } catch (const std::exception&) {
  }
  try {
    const tolvex_internal::DocumentTemplate empty;
    qz::ocr::OcrField field;
    field.attributes["focus_zones"] = text;
    tolvex_internal::RescaleZoneRects([&](const std::string&) -> const tolvex_internal::DocumentTemplate& { return empty; },
                                      field, "f", "focus_zones");
  } catch (const std::exception&) {
  }
  return 0;
}
