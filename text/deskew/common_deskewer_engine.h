#pragma once
// "common": the skew of mixangler::DetectSkewAngle with settings from the
// configuration (keys as the AnglerSettings field names, defaults as there).
// With "width_downscale" or "height_downscale" other than 1 the estimate runs
// on a copy resized by those factors and is carried back to the caller's
// pixels (skew * width_downscale / height_downscale).
//
// Construction refuses out-of-range factors with std::runtime_error
// "DeskewerEngine: \"<key>\" is out of range" (mixangler::ReadAnglerSettings).

#include <memory>
#include <string>

#include "text/deskewer_engine.h"
#include "text/mixangler.h"

namespace qz::deskewer {

class CommonDeskewerEngine final : public DeskewerEngine {
 public:
  CommonDeskewerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "common"; }
  std::unique_ptr<DeskewerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override;
  DeskewerResult Process(const PixImg& image) const override;

  const mixangler::AnglerSettings& GetSettings() const { return settings_; }

 private:
  mixangler::AnglerSettings settings_;
};

}  // namespace qz::deskewer
