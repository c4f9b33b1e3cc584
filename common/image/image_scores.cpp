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

  const std::int64_t width = image.width, height = image.height;
  const MinRect whole{0, 0, image.width, image.height};
  const MinRect& r = roi != nullptr ? *roi : whole;
  const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
  const std::int64_t w = std::min<std::int64_t>(std::max<std::int64_t>(r.width, 0), width - x0 - 1);
  const std::int64_t h = std::min<std::int64_t>(std::max<std::int64_t>(r.height, 0), height - y0 - 1);
  // Only the region and its right and lower neighbours are read, so only
  // they are reduced to grey (the whole image when the region is empty, which
  // keeps the reduction's refusals).
  PixImg region{};
  if (w > 0 && h > 0) {
    result = piximg::GetRegion(region, image, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w + 1),
                               static_cast<int>(h + 1));
    if (result < 0) return result;
  }
  const PixImg& source = w > 0 && h > 0 ? region : image;
  // A grey image is read in place.
  piximg::ImageGuard gray_guard;
  if (source.channels != 1) {
    result = piximg::CloneDimensionedPrototype(gray_guard.get(), source, 1);
    if (result < 0) return result;
    result = ReduceImageChannels(&gray_guard.get(), &source, COOP_AVE);
    if (result < 0) return result;
  }
  const PixImg& gray = source.channels != 1 ? gray_guard.get() : source;

  std::memset(bright, 0, 256 * sizeof(std::uint32_t));
  std::memset(diff, 0, 4 * 256 * sizeof(std::uint32_t));
  *count = 0;
  if (w <= 0 || h <= 0) return 0;
  // The absolute differences are counted as they are and binned at the end
  // (straight ones at 14 d, diagonal ones at 10 d): the same counts with no
  // table lookup per pixel.
  std::uint32_t raw[4][256] = {};
  for (std::int64_t y = 0; y < h; ++y) {
    const std::uint8_t* row = piximg::GetLine(gray, static_cast<int>(y));
    const std::uint8_t* next = piximg::GetLine(gray, static_cast<int>(y + 1));
    for (std::int64_t x = 0; x < w; ++x) {
      const int a = row[x], b = row[x + 1], c = next[x], d = next[x + 1];
      ++bright[a];
      ++raw[0][std::abs(a - b)];
      ++raw[1][std::abs(a - c)];
      ++raw[2][std::abs(a - d)];
      ++raw[3][std::abs(c - b)];
    }
  }
  for (int v = 0; v < 256; ++v) {
    const int straight = DifferenceBin(14 * v), diagonal = DifferenceBin(10 * v);
    diff[0][straight] += raw[0][v];
    diff[1][straight] += raw[1][v];
    diff[2][diagonal] += raw[2][v];
    diff[3][diagonal] += raw[3][v];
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
