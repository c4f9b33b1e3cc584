// Field-group processor configurations: the bytes are a processor file of the
// bundle (whose chained, engine and recognizer files name the same bytes
// again, so nesting is guarded by the engine core). A processor that builds
// spawns a session that runs once over three small fields and a frame; every
// failure is an exception, never a crash, an overread or a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/testing/memory_bundle.h"
#include "fpw/field_group_processing_workflow.h"
#include "fpw/fpw_components.h"
#include "fpw/groups/field_group_components.h"
#include "fpw/physical_field.h"
#include "improc/improc_components.h"
#include "piximg/record.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/session/utils/common_session_settings.h"
#include "text/text_components.h"

namespace {

void Fill(PixImg& image, int width, int height, int channels, int seed) {
  if (piximg::SetupPrototype(image, width, height, channels, TYP_UINT8) < 0) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x)
      piximg::GetLine(image, y)[x] = static_cast<std::uint8_t>((x * 31 + y * 17 + seed) & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (qz::fpw::RegisterComponents(), qz::text::RegisterComponents(),
                                  qz::improc::RegisterComponents(), tolvex_internal::RegisterFieldGroupProcessors(),
                                  true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, size % 2 == 0);
  piximg::ImageGuard frame;
  Fill(*frame, 40, 30, 3, 0);
  try {
    const auto processor = qz::arch::CreateFromConfigFile<tolvex_internal::FieldGroupProcessingWorkflow>(bundle.root);
    static_cast<void>(processor->GetProducedFieldNames());
    auto settings = std::make_shared<qz::css::CommonSessionSettings>();
    settings->SetOption("enableMultiThreading", "false");
    const auto session = processor->SpawnSession(settings);
    qz::fpw::PhysicalFieldMap fields;
    int seed = 1;
    for (const char* name : {"a", "b", "f"}) {
      qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, "page",
                                   qz::ocr::OcrField(qz::ocr::OcrString("A"), {}),
                                   qz::fpw::FieldQuad{{1, 1}, {20, 2}, {19, 9}, {0, 8}});
      piximg::ImageGuard image;
      Fill(*image, 12 + seed, 6 + seed, seed == 2 ? 1 : 3, seed);
      field.GetImage()->AddWorkingOverlay<std::uint8_t>(*image, true);
      field.GetOcrField().attributes["mark"] = "yes";
      field.GetTopPadding() = seed - 1;
      fields.emplace(name, std::move(field));
      ++seed;
    }
    session->ProcessFieldGroup(fields, nullptr, nullptr, *frame);
  } catch (const std::exception&) {
  }
  return 0;
}
