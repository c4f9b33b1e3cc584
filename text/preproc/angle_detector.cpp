#include "text/preproc/angle_detector.h"

#include <cmath>
#include <cstdint>

#include "common/json_document.h"
#include "piximg/copy.h"
#include "piximg/warp.h"

namespace qz::text {

AngleDetector::AngleDetector() {
  const qz::yajl::Document document(
      R"({"mclass": "DeskewerEngine", "type": "common",
          "settings": {"vertical_profile_weight": 0.0, "height_downscale": 1.0, "width_downscale": 0.5}})",
      "angle_detection");
  engine_ = qz::deskewer::DeskewerEngine::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

AngleDetector::AngleDetector(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  if (!settings.HasChild("deskewer_engine")) return;
  const qz::yajl::Node engine = settings.Child("deskewer_engine");
  if (engine.IsString()) {
    qz::arch::FilePath file = path;
    file /= engine.AsString();
    engine_ = qz::deskewer::DeskewerEngine::Create(file);
  } else if (engine.IsObject()) {
    engine_ = qz::deskewer::DeskewerEngine::CreateFromConfig(engine, path);
  }
}

AngleDetector::AngleDetector(std::shared_ptr<const qz::deskewer::DeskewerEngine> engine)
    : engine_(std::move(engine)) {}

int AngleDetector::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const {
  const float slope = engine_ ? engine_->Process(src).skew : 0.0f;
  const float angle = std::atan(slope);
  data.angle = angle;
  if (std::fabs(angle) > rotation_threshold_) {
    const std::uint8_t white = 255;
    const int code = piximg::TransformRotate<std::uint8_t, BO_CONSTANT, QO_PIXEL>(dst, src, angle, &white);
    return code < 0 ? code : 0;
  }
  data.angle = 0.0f;
  const int code = piximg::Copy<std::uint8_t>(dst, src);
  return code < 0 ? code : 0;
}

}  // namespace qz::text
