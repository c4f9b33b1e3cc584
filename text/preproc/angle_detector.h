#pragma once
// "angle_detection": measures the skew with a deskewer engine, turns the
// image upright (nearest pixel, white border) when the angle exceeds 0.01
// radian and reports the angle in ImagePreprocessingData::angle (0 when it
// did not turn). Settings: "deskewer_engine", the path of an engine
// configuration (relative to the chain's file, ":/" from the bundle root) or
// the configuration itself; without it the step never turns. The chain's
// "use_angle_detector" appends one with the default engine: "common" with
// "vertical_profile_weight" 0, "height_downscale" 1, "width_downscale" 0.5.

#include <memory>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "text/deskewer_engine.h"
#include "text/image_preprocessing.h"

namespace qz::text {

class AngleDetector final : public ProcessingStep {
 public:
  AngleDetector();
  AngleDetector(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  // A step around a given engine (null: never turns).
  explicit AngleDetector(std::shared_ptr<const qz::deskewer::DeskewerEngine> engine);

  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "angle_detection"; }

  const qz::deskewer::DeskewerEngine* GetEngine() const { return engine_.get(); }

 private:
  float rotation_threshold_ = 0.01f;
  std::shared_ptr<const qz::deskewer::DeskewerEngine> engine_;
};

}  // namespace qz::text
