#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "nn/charrec/feature_engine.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/warp_support.h"

namespace grid_features {

int SampleToGrid(PixImg& dst, const PixImg& src) {
  if (piximg::AssureImageIsAllocated(dst) != 0 || piximg::AssureImageIsAllocated(src) != 0) return -1;
  if (src.width < dst.width || src.height < dst.height) return -1;
  PixImg resized{};
  const int header = piximg::CloneResizedPrototype(resized, src, dst.width, dst.height, AO_EMPTY);
  if (header < 0) return -4;
  const int same = piximg::CompareImageFormats(resized, dst);
  if (same < 0) return same;
  const int bits = GetImagePixelBits(dst);
  if (bits < 8 || bits % 8 != 0) return -1;
  const std::size_t pixel_bytes = static_cast<std::size_t>(bits / 8);
  const double ratio_x = static_cast<double>(src.width) / dst.width;
  const double ratio_y = static_cast<double>(src.height) / dst.height;
  std::vector<std::int64_t> columns(static_cast<std::size_t>(dst.width));
  for (int x = 0; x < dst.width; ++x) {
    columns[x] = static_cast<std::int64_t>((x + 0.5) * ratio_x + 0.5) - 1;
  }
  for (int y = 0; y < dst.height; ++y) {
    const std::int64_t sy = static_cast<std::int64_t>((y + 0.5) * ratio_y + 0.5) - 1;
    const std::uint8_t* from = piximg::GetLine(src, static_cast<int>(sy));
    std::uint8_t* to = piximg::GetLine(dst, y);
    for (int x = 0; x < dst.width; ++x) {
      std::memcpy(to + x * pixel_bytes, from + columns[x] * pixel_bytes, pixel_bytes);
    }
  }
  return 0;
}

int FitToAspectAndSample(PixImg& dst, const PixImg& src, const float* fill_pixel, float ratio) {
  if (piximg::AssureImageIsAllocated(dst) != 0 || piximg::AssureImageIsAllocated(src) != 0 || src.width < 1 ||
      src.height < 1 || fill_pixel == nullptr) {
    return -1;
  }
  const int canvas_width = piximg_warp::TruncToInt32(static_cast<float>(src.height) * ratio + 0.5f);
  piximg::ImageGuard canvas;
  int result = piximg::CloneResizedPrototype(canvas.get(), src, canvas_width, src.height);
  if (result < 0) return result;
  result = piximg::Fill<real32_t>(canvas.get(), fill_pixel);
  if (result < 0) return result;
  PixImg from{}, to{};
  if (canvas_width < src.width) {
    result = piximg::GetRegion(from, src, (src.width - canvas_width) >> 1, 0, canvas_width, src.height);
    if (result >= 0) result = piximg::Copy<real32_t>(canvas.get(), from);
  } else {
    result = piximg::GetRegion(to, canvas.get(), (canvas_width - src.width) >> 1, 0, src.width, src.height);
    if (result >= 0) result = piximg::Copy<real32_t>(to, src);
  }
  if (result < 0) return result;
  return SampleToGrid(dst, canvas.get());
}

float GetBorderMedian(const PixImg& image, int border) {
  const std::int64_t w = image.width, h = image.height;
  std::vector<float> values;
  const bool ring = border >= 0 && border < w / 2 && border < h / 2;
  for (std::int64_t y = 0; y < h; ++y) {
    const float* row = piximg::GetLine<float>(image, static_cast<int>(y));
    if (!ring || y < border || y >= h - border) {
      values.insert(values.end(), row, row + w);
    } else {
      values.insert(values.end(), row, row + border);
      values.insert(values.end(), row + w - border, row + w);
    }
  }
  if (values.empty()) return 0.0f;
  // NaN sorts above every number, so that the order stays strict and weak.
  std::sort(values.begin(), values.end(),
            [](float a, float b) { return (!std::isnan(a) && std::isnan(b)) || a < b; });
  const std::size_t at = ring ? values.size() / 2 : std::min(values.size() - 1, (values.size() + 1) / 2);
  return values[at];
}

void StretchContrast(PixImg& window) {
  auto level = [](float v) { return std::clamp(piximg_warp::TruncToInt32(v * 255.0f + 0.5f), 0, 255); };
  std::array<std::int64_t, 256> counts{};
  for (int y = 0; y < window.height; ++y) {
    const float* row = piximg::GetLine<float>(window, y);
    for (int x = 0; x < window.width; ++x) ++counts[level(row[x])];
  }
  // The threshold: the first level, walking down from 254, at which 40 % of
  // the window lie at or above it (level 255 not counted); 0 when none does.
  const float quota = 0.4f * static_cast<float>(window.width) * static_cast<float>(window.height);
  std::int64_t sum = 0;
  int threshold = 0;
  for (int l = 254; l >= 0; --l) {
    sum += counts[l];
    if (static_cast<float>(sum) >= quota) {
      threshold = l;
      break;
    }
  }
  if (threshold <= 29) return;
  for (int y = 0; y < window.height; ++y) {
    float* row = piximg::GetLine<float>(window, y);
    for (int x = 0; x < window.width; ++x) row[x] = level(row[x]) > threshold ? 1.0f : 0.7f * row[x] + 0.3f;
  }
}

}  // namespace grid_features
