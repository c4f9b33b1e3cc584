#pragma once
// "common": the slant of mixangler::DetectSlantAngle, undone by the 8-bit
// shear warp about the image's middle row (source x = x + shear (y + 0.5 -
// H / 2)) with a border of the "filler" colour. Settings, with the
// deshearer's own defaults:
//
//   "apply_scale" true, "cropping_x" 0, "cropping_y" 0,
//   "presmoothing_sigma_x" 1.5, "presmoothing_sigma_y" 1.5,
//   "max_angle_threshold" 1.0, "filler": "zeros" | "ones" (default) | "mean"
//
// Other "filler" strings: std::invalid_argument "Unexpected filling method
// for the deshearer engine"; out-of-range crops or sigmas:
// std::runtime_error "DeshearerEngine: \"<key>\" is out of range".

#include <memory>
#include <string>

#include "text/deshear/background_filler.h"
#include "text/deshearer_engine.h"
#include "text/mixangler.h"

namespace qz::ocr {

class CommonDeshearerEngine final : public DeshearerEngine {
 public:
  CommonDeshearerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "common"; }
  std::unique_ptr<DeshearerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;

  const mixangler::AnglerSettings& GetSettings() const { return settings_; }
  FillingMethod GetFillingMethod() const { return filling_method_; }

 protected:
  // {0, 0} for an image the estimator refuses (not one channel).
  DeshearerResult ProcessImpl(const PixImg& image, bool enable_multithreading) const override;
  // -1 for a source that is not 8-bit with 1 or 3 channels (dst untouched);
  // the allocation's or warp's code otherwise.
  int NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult& result) const override;

 private:
  mixangler::AnglerSettings settings_;
  BackgroundFillerBuilder filler_builder_;
  FillingMethod filling_method_ = kFillOnes;
};

}  // namespace qz::ocr
