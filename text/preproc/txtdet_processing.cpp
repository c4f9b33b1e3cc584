#include "text/preproc/txtdet_processing.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "text/preproc/classical_steps.h"

namespace qz::text {

namespace {

float ReadScale(const qz::yajl::Node& settings, const char* key) {
  if (!settings.HasChild(key)) return 1.0f;
  const float scale = settings.Child(key).AsFloat();
  // Zero or negative factors leave nothing to detect on, and dividing the
  // points by them would throw them out of any image.
  if (!std::isfinite(scale) || scale <= 0.0f || scale > 16.0f) {
    throw std::runtime_error(std::string("TxtdetProcessing: \"") + key + "\" is out of range");
  }
  return scale;
}

// Truncates towards zero like a cast to int, but a value beyond any image
// stays far outside it instead of overflowing.
std::int64_t Truncate(float value) {
  constexpr float kFar = 1099511627776.0f;  // 2^40
  if (!(value > -kFar)) return -static_cast<std::int64_t>(kFar);
  if (!(value < kFar)) return static_cast<std::int64_t>(kFar);
  return static_cast<std::int64_t>(value);
}

}  // namespace

TxtdetProcessing::TxtdetProcessing(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  qz::arch::FilePath file = path;
  file /= settings.Child("txtdet_cfg").AsString();
  scale_x_ = ReadScale(settings, "scale_x");
  scale_y_ = ReadScale(settings, "scale_y");
  detector_.SetPath(file);
}

int TxtdetProcessing::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  ValidateSource(src);
  piximg::ImageGuard scaled;
  const PixImg* input = nullptr;
  if (const int code = ResampleForStep(scaled, input, src, scale_x_, scale_y_); code < 0) return code;
  const std::shared_ptr<qz::txtdet::TextDetector> detector = detector_.Get();
  std::vector<qz::txtdet::TextLine> lines;
  if (detector->DetectText(lines, *input, false) < 0) {
    throw std::runtime_error("TxtdetProcessing: failed to run txtdet");
  }
  if (lines.empty()) {
    const int code = piximg::Copy<std::uint8_t>(dst, src);
    return code < 0 ? code : 0;
  }
  if (const int code = piximg::Compare2DSizes(dst, src); code < 0) return code;
  const std::uint8_t white = 255, black = 0;
  if (const int code = piximg::Fill<std::uint8_t>(dst, &white); code < 0) return code;
  const std::int64_t image_width = src.width, image_height = src.height;
  for (const qz::txtdet::TextLine& line : lines) {
    for (const qz::txtdet::TextLinePoint& point : line.centerline) {
      const std::int64_t height = Truncate(static_cast<float>(point.height) / scale_y_);
      std::int64_t y = Truncate(static_cast<float>(point.y) / scale_y_) - height / 2;
      if (y < 0) y = 0;
      const std::int64_t x = Truncate(static_cast<float>(point.x) / scale_x_);
      const std::int64_t bar = y + height < image_height ? height : image_height - y;
      // The bar must lie in the image: a view past its edges would reach
      // the row padding or another image's pixels.
      if (bar < 1 || x < 0 || x >= image_width || y >= image_height) return piximg::CONTRACT_VIOLATION;
      PixImg view{};
      if (const int code = piximg::GetRegion(view, dst, static_cast<int>(x), static_cast<int>(y), 1,
                                             static_cast<int>(bar));
          code < 0) {
        return code;
      }
      if (const int code = piximg::Fill<std::uint8_t>(view, &black); code < 0) return code;
    }
  }
  return 0;
}

}  // namespace qz::text
