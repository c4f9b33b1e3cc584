#include "text/page_orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"

namespace qz::text {

namespace {

bool IsByteImage(const PixImg& image) {
  return image.p_zero_line != nullptr && image.scalar_type == TYP_UINT8 && image.channels >= 1;
}

int TargetSize(int size, float dpi) {
  const float resolution = dpi > 0.0f ? dpi : 150.0f;  // NaN fails the test too
  return std::min(size, static_cast<int>(static_cast<float>(size) * 150.0f / resolution + 0.5f));
}

}  // namespace

int DetectOrientationImage(PageOrientation& page_orient, const PixImg& image, float x_dpi, float y_dpi,
                           const OrientationSettings& settings) {
  if (!IsByteImage(image)) return -1;
  piximg::ImageGuard grey;
  if (const int code = piximg::CloneDimensionedPrototype(*grey, image, 1); code < 0) return code;
  if (const int code = piximg::ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>(&*grey, &image); code < 0) {
    return code;
  }
  piximg::ImageGuard downscaled;
  const int width = TargetSize(image.width, x_dpi);
  const int height = TargetSize(image.height, y_dpi);
  if (const int code = piximg::CloneResizedPrototype(*downscaled, *grey, width, height); code < 0) return code;
  if (const int code = piximg::Scale<std::uint8_t, QO_PIXEL>(*downscaled, *grey); code < 0) return code;
  return DetectOrientationMorphology(page_orient, *downscaled, settings);
}

int DetectOrientationMorphology(PageOrientation& page_orient, const PixImg& image,
                                const OrientationSettings& settings) {
  if (!IsByteImage(image) || image.channels != 1) return -1;
  if (settings.downscale <= 0) return -4;
  piximg::ImageGuard small, opened, closed;
  if (const int code = piximg::CloneResizedPrototype(*small, image, image.width / settings.downscale,
                                                     image.height / settings.downscale);
      code < 0) {
    return code;
  }
  if (const int code = piximg::Scale<std::uint8_t, QO_SUBPIXEL>(*small, image); code < 0) return code;
  if (const int code = piximg::ClonePrototype(*opened, *small); code < 0) return code;
  if (const int code = piximg::MorphOpen<std::uint8_t, BO_SYMMETRIC>(*opened, *small, settings.open_wing,
                                                                     settings.open_wing);
      code < 0) {
    return code;
  }
  if (const int code = piximg::ClonePrototype(*closed, *opened); code < 0) return code;
  if (const int code = CloseImage(&*closed, &*opened, settings.close_wing, settings.close_wing, BO_SYMMETRIC);
      code < 0) {
    return code;
  }
  const PixImg& p = *closed;
  std::uint64_t vertical = 0, horizontal = 0;
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(p, y);
    const std::uint8_t* next = y + 1 < p.height ? piximg::GetLine(p, y + 1) : nullptr;
    for (int x = 0; x < p.width; ++x) {
      if (next != nullptr) vertical += static_cast<std::uint64_t>(std::abs(int(next[x]) - int(row[x])));
      if (x + 1 < p.width) horizontal += static_cast<std::uint64_t>(std::abs(int(row[x + 1]) - int(row[x])));
    }
  }
  page_orient.num_rot = vertical < horizontal ? 1 : 0;
  const std::uint64_t difference = vertical > horizontal ? vertical - horizontal : horizontal - vertical;
  page_orient.confidence = static_cast<std::int32_t>(static_cast<double>(difference) * 100.0 /
                                                     (static_cast<double>(vertical + horizontal) + 1.0));
  return 0;
}

}  // namespace qz::text
