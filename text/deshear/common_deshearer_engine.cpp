#include "text/deshear/common_deshearer_engine.h"

#include <stdexcept>

#include "piximg/record.h"
#include "piximg/warp.h"

namespace qz::ocr {

namespace {

mixangler::AnglerSettings DeshearerDefaults() {
  mixangler::AnglerSettings settings;
  settings.apply_scale = true;
  settings.cropping_x = 0.0f;
  settings.cropping_y = 0.0f;
  return settings;
}

}  // namespace

CommonDeshearerEngine::CommonDeshearerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  // The slant estimate reads none of the other angle settings: only the
  // offered keys are taken.
  const mixangler::AnglerSettings read =
      mixangler::ReadAnglerSettings(settings, DeshearerDefaults(), "DeshearerEngine");
  settings_ = DeshearerDefaults();
  settings_.apply_scale = read.apply_scale;
  settings_.cropping_x = read.cropping_x;
  settings_.cropping_y = read.cropping_y;
  settings_.presmoothing_sigma_x = read.presmoothing_sigma_x;
  settings_.presmoothing_sigma_y = read.presmoothing_sigma_y;
  settings_.max_angle_threshold = read.max_angle_threshold;
  if (settings.HasChild("filler")) {
    const std::string filler = settings.Child("filler").AsString();
    if (filler == "zeros") {
      filling_method_ = kFillZeros;
    } else if (filler == "ones") {
      filling_method_ = kFillOnes;
    } else if (filler == "mean") {
      filling_method_ = kFillMean;
    } else {
      throw std::invalid_argument("Unexpected filling method for the deshearer engine");
    }
  }
}

std::unique_ptr<DeshearerEngine> CommonDeshearerEngine::CreateInstance(const qz::yajl::Node& settings,
                                                                       const qz::arch::FilePath& path) const {
  return std::make_unique<CommonDeshearerEngine>(settings, path);
}

DeshearerResult CommonDeshearerEngine::ProcessImpl(const PixImg& image, bool) const {
  mixangler::AnglerResult result{0.0f, 0.0f};
  if (mixangler::DetectSlantAngle(result, image, settings_) != 0) return {0.0f, 0.0f};
  return {result.skew, result.confidence};
}

int CommonDeshearerEngine::NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult& result) const {
  if (src.p_zero_line == nullptr || src.scalar_type != TYP_UINT8 || (src.channels != 1 && src.channels != 3)) {
    return -1;
  }
  const BackgroundFillerBuilder::Filler filler = filler_builder_.Build(src, filling_method_);
  if (const int code = piximg::ClonePrototype(dst, src); code < 0) return code;
  const int code = piximg::TransformSkew<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>(
      dst, src, -result.shear, false, filler.data());
  if (code < 0) {
    piximg::FreeImage(dst);
    return code;
  }
  return 0;
}

}  // namespace qz::ocr
