#include "common/image_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "piximg/record.h"
#include "piximg/reduce_channels.h"

namespace {

int DifferenceBin(int v) { return v > 1788 ? 255 : (v + 3) / 7; }

// First bin whose cumulative count reaches floor(q N + 0.5); 256 when none;
// -1 for q outside [0, 1].
int Level(const std::uint32_t hist[256], std::uint64_t n, double q) {
  if (!(q >= 0.0 && q <= 1.0)) return -1;
  const double t = std::floor(q * static_cast<double>(n) + 0.5);
  std::uint64_t cumulative = 0;
  for (int i = 0; i < 256; ++i) {
    cumulative += hist[i];
    if (static_cast<double>(cumulative) >= t) return i;
  }
  return 256;
}

}  // namespace

int ComputeScoreHistograms(std::uint32_t bright[256], std::uint32_t diff[4][256],
                           std::uint64_t* count, const PixImg& image, const MinRect* roi) {
  int result = piximg::AssureImageIsAllocated<CT_CONTRACT>(image);
  if (result != 0) return result;
  if (image.scalar_type != TYP_UINT8) return -1;
  piximg::ImageGuard gray_guard;
  PixImg& gray = gray_guard.get();
  result = piximg::CloneDimensionedPrototype(gray, image, 1);
  if (result < 0) return result;
  result = ReduceImageChannels(&gray, &image, COOP_AVE);
  if (result < 0) return result;

  const std::int64_t width = image.width, height = image.height;
  const MinRect whole{0, 0, image.width, image.height};
  const MinRect& r = roi != nullptr ? *roi : whole;
  const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
  const std::int64_t w = std::min<std::int64_t>(std::max<std::int64_t>(r.width, 0), width - x0 - 1);
  const std::int64_t h = std::min<std::int64_t>(std::max<std::int64_t>(r.height, 0), height - y0 - 1);
  std::memset(bright, 0, 256 * sizeof(std::uint32_t));
  std::memset(diff, 0, 4 * 256 * sizeof(std::uint32_t));
  *count = 0;
  if (w <= 0 || h <= 0) return 0;
  for (std::int64_t y = y0; y < y0 + h; ++y) {
    const std::uint8_t* row = piximg::GetLine(gray, static_cast<int>(y));
    const std::uint8_t* next = piximg::GetLine(gray, static_cast<int>(y + 1));
    for (std::int64_t x = x0; x < x0 + w; ++x) {
      const int a = row[x], b = row[x + 1], c = next[x], d = next[x + 1];
      ++bright[a];
      ++diff[0][DifferenceBin(14 * std::abs(a - b))];
      ++diff[1][DifferenceBin(14 * std::abs(a - c))];
      ++diff[2][DifferenceBin(10 * std::abs(a - d))];
      ++diff[3][DifferenceBin(10 * std::abs(c - b))];
    }
  }
  *count = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  return 0;
}

int CalculateScores(ImageScores* scores, const PixImg& image, const MinRect* roi, bool normalize) {
  if (scores == nullptr) return -1;
  std::uint32_t bright[256];
  std::uint32_t diff[4][256];
  std::uint64_t n = 0;
  const int result = ComputeScoreHistograms(bright, diff, &n, image, roi);
  if (result < 0) return result;
  if (n == 0) return -1;
  const int high = Level(bright, n, scores->bright_high_quantile);
  if (high < 0) return -1;
  const int low = Level(bright, n, scores->bright_low_quantile);
  if (low < 0) return -1;
  const int g0 = Level(diff[0], n, scores->noise_quantile);
  if (g0 < 0) return -1;
  const int g1 = Level(diff[1], n, scores->noise_quantile);
  int m = 256;
  for (int k = 0; k < 4; ++k) {
    const int level = Level(diff[k], n, scores->edge_quantile);
    if (level < 0) return -1;
    m = std::min(m, level);
  }
  int contrast = high - low;
  int noise = (g0 + g1) / 2;
  int sharpness;
  if (normalize) {
    if (contrast == 0) return -4;
    const int half = contrast / 2;
    noise = std::min(255, (256 * noise + half) / contrast);
    sharpness = std::min(255, (200 * m + half) / contrast);
    if (contrast == 256) contrast = 255;
  } else {
    sharpness = contrast > 1 ? std::min(255, (200 * m + contrast / 2) / contrast)
                             : std::min(255, 200 * m);
  }
  scores->contrast = contrast;
  scores->sharpness = sharpness;
  scores->noise = noise;
  return 0;
}
