#include "text/deskew/common_deskewer_engine.h"

#include <cstdint>

#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace qz::deskewer {

std::unique_ptr<DeskewerEngine> DeskewerEngine::CreateFromConfig(const qz::yajl::Node& config,
                                                                 const qz::arch::FilePath& path) {
  return qz::arch::CreateFromConfig<DeskewerEngine>(config, path);
}

std::unique_ptr<DeskewerEngine> DeskewerEngine::Create(const qz::arch::FilePath& file) {
  return qz::arch::CreateFromConfigFile<DeskewerEngine>(file);
}

CommonDeskewerEngine::CommonDeskewerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : settings_(mixangler::ReadAnglerSettings(settings, mixangler::AnglerSettings(), "DeskewerEngine")) {}

std::unique_ptr<DeskewerEngine> CommonDeskewerEngine::CreateInstance(const qz::yajl::Node& settings,
                                                                     const qz::arch::FilePath& path) const {
  return std::make_unique<CommonDeskewerEngine>(settings, path);
}

DeskewerResult CommonDeskewerEngine::Process(const PixImg& image) const {
  mixangler::AnglerResult result{0.0f, 0.0f};
  if (settings_.width_downscale == 1.0f && settings_.height_downscale == 1.0f) {
    CORE_CALL(DetectSkewAngle(result, image, settings_));
    return {result.skew, result.confidence};
  }
  piximg::ImageGuard holder;
  PixImg& proc_image = *holder;
  PIXIMG_CALL(piximg::CloneResizedPrototype(proc_image, image, static_cast<int>(settings_.width_downscale * image.width + 0.5f), static_cast<int>(settings_.height_downscale * image.height + 0.5f), AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Scale<uint8_t, QO_SUBPIXEL>(proc_image, image));
  CORE_CALL(DetectSkewAngle(result, proc_image, settings_));
  result.skew = result.skew * settings_.width_downscale / settings_.height_downscale;
  return {result.skew, result.confidence};
}

}  // namespace qz::deskewer
