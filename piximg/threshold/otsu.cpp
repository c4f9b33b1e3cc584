// Otsu level of a histogram and the binarisation at it.

#include "piximg/otsu.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "piximg/binarize.h"
#include "piximg/histogram.h"
#include "piximg/record.h"

int ComputeOtsuLevel(OtsuLevel* result, const PixImg* histogram, int first_bin, int last_bin,
                     bool unbalanced_classes) {
  if (result == nullptr || histogram == nullptr ||
      piximg::AssureImageIsAllocated<CT_CONTRACT>(*histogram) < 0)
    return MR_BAD_ARGS;
  if (histogram->width <= 0 || histogram->height != 1 || histogram->channels != 1) return MR_BAD_ARGS;
  if (last_bin <= first_bin) return MR_BAD_ARGS;
  if (histogram->scalar_type != TYP_UINT32) return MR_NOT_IMPLEMENTED;
  if (last_bin >= histogram->width) return MR_BAD_ARGS;
  if (first_bin < 0) return MR_BAD_ARGS;

  const int width = histogram->width;
  const auto* h = reinterpret_cast<const std::uint32_t*>(histogram->p_zero_line);
  // Running sums over the bins below each split: counts and index moments.
  std::unique_ptr<double[]> q(new (std::nothrow) double[width + 1]);
  std::unique_ptr<double[]> s1(new (std::nothrow) double[width + 1]);
  if (!q || !s1) return MR_NO_MEMORY;
  q[0] = 0;
  s1[0] = 0;
  double s2 = 0;
  int first_filled = width, last_filled = -1, filled = 0;
  for (int i = 0; i < width; ++i) {
    const double count = h[i];
    q[i + 1] = q[i] + count;
    s1[i + 1] = s1[i] + i * count;
    s2 += static_cast<double>(i) * i * count;
    if (h[i] != 0) {
      if (first_filled == width) first_filled = i;
      last_filled = i;
      ++filled;
    }
  }
  const double n = q[width], g = s1[width];
  const double total_variance = s2 / n - (g / n) * (g / n);
  const double mean = g / n;

  OtsuLevel out{};
  if (filled < 2) {
    out.level = out.level_left = first_bin;
    out.level_right = last_bin;
    *result = out;
    return 0;
  }

  // Both classes non-empty: the lower one holds first_filled, the upper one last_filled.
  const int from = first_bin > first_filled + 1 ? first_bin : first_filled + 1;
  const int to = last_bin < last_filled ? last_bin : last_filled;
  double best = -100.0, best_between = 0.0;
  bool found = false;
  for (int i = from; i <= to; ++i) {
    const double w0 = q[i], w1 = n - w0;
    const double m0 = s1[i] / w0, m1 = (g - s1[i]) / w1;
    const double d = m0 - m1;
    const double between = d * d * w0 * w1;
    double value = between;
    if (unbalanced_classes) {
      const double p0 = w0 / n, p1 = w1 / n;
      value = p0 * std::log(p0) + p1 * std::log(p1) - std::log(total_variance - between / (n * n));
    }
    if (std::isnan(value) || value < best) continue;
    if (value == best) {
      out.level_right = i;
      continue;
    }
    best = value;
    best_between = between;
    out.level_left = out.level_right = i;
    found = true;
  }
  if (!found) {
    out = OtsuLevel{};
    out.within_variance = total_variance;
    *result = out;
    return 0;
  }
  out.between_variance = best_between / (n * n);
  out.within_variance = total_variance - out.between_variance;
  int level = static_cast<int>(mean + 0.5);
  if (level < out.level_left) level = out.level_left;
  if (level > out.level_right) level = out.level_right;
  out.level = level;
  *result = out;
  return 0;
}

int BinarizeOtsuImage(PixImg* dst, const PixImg* src, bool invert, bool unbalanced_classes) {
  if (const int rc = CheckBinarizePair(dst, src); rc < 0) return rc;
  if (dst->scalar_type != TYP_UINT8 || src->scalar_type != TYP_UINT8) return MR_NOT_IMPLEMENTED;
  if (CheckImageOverlap(*dst, *src) < 0) return MR_BAD_ARGS;

  std::uint32_t counts[256];
  PixImg histogram{};
  histogram.scalar_type = TYP_UINT32;
  histogram.width = 256;
  histogram.height = 1;
  histogram.channels = 1;
  histogram.stride = sizeof counts;
  histogram.p_zero_line = reinterpret_cast<std::uint8_t*>(counts);
  const std::uint8_t bounds[2] = {0, 255};
  if (Compute1ChImageHistogram(&histogram, bounds, src) != 0) return MR_INTERNAL_ERROR;
  OtsuLevel level{};
  if (ComputeOtsuLevel(&level, &histogram, 0, 255, unbalanced_classes) != 0) return MR_INTERNAL_ERROR;
  return BinarizeByteImage(dst, src, static_cast<std::uint8_t>(level.level), invert);
}
