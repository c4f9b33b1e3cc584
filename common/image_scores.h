#pragma once
// Brightness, contrast, sharpness and noise of an image region, from a
// 256-bin brightness histogram and four histograms of neighbour differences
// (horizontal, vertical and the two diagonals) of its grey average.

#include <cstdint>

#include "piximg/pix_img.h"

struct ImageScores {
  double bright_high_quantile;  // in: quantile of the brightness for the upper level
  double bright_low_quantile;   // in: quantile of the brightness for the lower level
  double noise_quantile;        // in: quantile of the straight differences
  double edge_quantile;         // in: quantile of all four difference histograms
  std::int32_t contrast;        // out: upper level - lower level
  std::int32_t sharpness;       // out: edge level relative to the contrast, 0..255
  std::int32_t noise;           // out: level of the straight differences
};

// The histograms of the region roi (the whole image when null) of the 8-bit
// image. The region never holds the image's last column or row, since each
// pixel is compared with its right and lower neighbours. A difference d lands
// in bin (14 d + 3) / 7 (straight) or (10 d + 3) / 7 (diagonal), capped at
// 255. 0, the allocation check's code, -1 for other sample types, or the code
// of the grey conversion.
int ComputeScoreHistograms(std::uint32_t bright[256], std::uint32_t diff[4][256],
                           std::uint64_t* count, const PixImg& image, const MinRect* roi);

// Fills contrast, sharpness and noise of *scores from the quantile levels of
// the histograms; with normalize, noise and sharpness are relative to the
// contrast. 0; -1 for a null scores pointer, an image that is not 8-bit, an
// empty region or a quantile outside [0, 1] (NaN included); -4 for a zero
// contrast with normalize. The outputs change only on 0.
int CalculateScores(ImageScores* scores, const PixImg& image, const MinRect* roi, bool normalize);
