// Template image integrator files: the bytes are an integrator configuration
// of the bundle, and the same bytes serve as its settings' flare detector
// file and as a field requirements file with its offsets, field integrator
// and rejector files (every path of the bundle names them). A session built
// from the settings and the requirements takes two frames with fields; every
// failure is an exception, never a crash, an overread or a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "arch/testing/memory_bundle.h"
#include "common/json_document.h"
#include "piximg/record.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace {

void Fill(PixImg& image, int width, int height, int channels, int seed) {
  if (piximg::SetupPrototype(image, width, height, channels, TYP_UINT8) < 0) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x)
      piximg::GetLine(image, y)[x] = static_cast<std::uint8_t>(((x * 31 + y * 17 + seed) & 0xFF) | (x < 9 ? 0xF0 : 0));
}

qz::fpw::PhysicalField Field(const std::string& name, int seed) {
  qz::ocr::OcrString value;
  for (int k = 0; k < 3; ++k) {
    qz::ocr::OcrCell cell;
    if (k != seed % 3) cell.variants = {{static_cast<std::uint16_t>('0' + k), 0.5f + 0.1f * k, 0.0f}, {'O', 0.4f, 0.0f}};
    cell.quad = {{2 + 6 * k, 1}, {7 + 6 * k, 1}, {7 + 6 * k, 8 - seed}, {2 + 6 * k, 8 - seed}};
    value.cells.push_back(cell);
  }
  qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, name,
                               qz::ocr::OcrField(value, qz::ocr::ConfidenceInfo()),
                               qz::fpw::FieldQuad{{3 + seed, 4}, {25, 3 + seed}, {26, 14}, {2, 15}});
  piximg::ImageGuard image;
  Fill(*image, 24, 10, 1, seed);
  field.GetImage()->AddImageOverlay<std::uint8_t>(*image, qz::utils::OverlayType::GRAYSCALE);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered =
      (tolvex_internal::RegisterTemplateImageIntegrators(), qz::image_integrator::RegisterImageIntegrators(), true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, size % 2 == 0);
  try {
    const auto integrator = qz::arch::CreateFromConfigFile<tolvex_internal::TemplateImageIntegrator>(bundle.root);
    static_cast<void>(integrator->SpawnSession(nullptr, qz::common::Size(32, 20)));
  } catch (const std::exception&) {
  }
  try {
    const qz::yajl::Document document = qz::yajl::LoadDocument(bundle.root);
    const qz::yajl::Node root(document);
    const qz::yajl::Node settings = root.MaybeChild("settings");
    const tolvex_internal::ShotIntegratorParams params =
        tolvex_internal::ReadShotIntegratorParams(settings, bundle.root.GetDirectory());
    std::shared_ptr<const tolvex_internal::TemplateFieldRequirements> requirements =
        tolvex_internal::ReadTemplateFieldRequirements(bundle.root);
    tolvex_internal::TemplateImageIntegratorSession session(params, requirements, qz::common::Size(32, 20), nullptr);
    qz::fpw::PhysicalFieldMap fields;
    int seed = 0;
    for (const std::string& name : requirements->required_fields) {
      if (seed == 4) break;
      fields.emplace(name, Field(name, seed++));
    }
    for (const std::string& name : requirements->optional_fields) {
      if (seed == 8) break;
      fields.emplace(name, Field(name, seed++));
    }
    std::map<std::string, bool> terminal;
    for (const auto& [physical, logical] : requirements->phys2logic) terminal[logical] = true;
    qz::tplfinder::Template tpl;
    for (int frame_index = 0; frame_index < 2; ++frame_index) {
      piximg::ImageGuard frame;
      Fill(*frame, frame_index == 0 ? 32 : 40, 20, 3, frame_index);
      try {
        session.PushImage(tpl, *frame, 1.0f, terminal, fields, {}, "", {});
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
