#pragma once
// The image measures of the photo integrator: sRGB bytes to linear RGB and
// back (IEC 61966-2-1), the colour statistic of a photo and the correction
// it drives, an opponent-colour saturation map, a weighted clarity score,
// the weighting of an image by a weight map and a weighted quantile.
//
// Linear RGB images are TYP_REAL32 with three channels (R, G, B, nominally 0
// to 1); colour images TYP_UINT8 with three channels; saturation maps and
// grey images TYP_UINT8 with one channel; weight maps TYP_REAL32 with one
// channel. Destinations are allocated by the caller with the right format.
// Degenerate photos (grey, black, one pure colour) give finite values
// everywhere: no step lets a NaN or an infinity through.

#include <cstdint>

#include "piximg/pix_img.h"

namespace qz::image_integrator {

struct PhotoIntegratorSessionParams;

// The colour statistic of one photo in linear RGB.
struct ColorStat {
  // Per channel, the sum over the selected pixels divided by the number of
  // all pixels of the image.
  float mean[3] = {0, 0, 0};
  // The grey level the corrected colours centre on: the mean of `mean`.
  float target[3] = {0, 0, 0};
  // Second moments of the selected pixels' raw values: RR, GG, BB, RG, GB, RB.
  double moments[6] = {0, 0, 0, 0, 0, 0};
  // Per-channel divisors: 3 e[c] / (e[0] + e[1] + e[2]) for the principal
  // direction e of the moments (1 where that is not a usable number).
  float scale[3] = {0, 0, 0};
};

// The decoding of every sRGB code 0..255 (entry 0 is 0, entry 255 is 1).
const float* SrgbToLinearTable();

// dst (REAL32) = the linear value of every byte of src (UINT8); 0.
int srgb2linrgb(PixImg& dst, const PixImg& src);
// dst (UINT8) = the code c with table[c] <= x < table[c + 1], or c + 1 when
// x is nearer to table[c + 1] (ties keep c); x <= 0 and NaN give 0, x >= 1
// gives 255; 0.
int linrgb2srgb(PixImg& dst, const PixImg& src);

// The principal direction (unit eigenvector of the largest eigenvalue) of
// the symmetric 3x3 matrix of `moments` (RR, GG, BB, RG, GB, RB), solved in
// closed form; its sign is not fixed.
void PrincipalDirection(const double moments[6], double e[3]);

// Fills stat from the linear RGB image: a pixel is selected when weights
// holds no pixels, or when its weight is strictly above threshold.
void getColorStatInLinRgb(ColorStat& stat, const PixImg& img_inp, float threshold, const PixImg& weights);
// In place, every sample v of channel c: (v - mean[c]) / scale[c] +
// target[c]; then the image is brightened so that its largest corrected
// sample reaches 0.98 (an image already that bright, or without a positive
// sample, is left as it is); 0.
int correctColorsByStatInLinRgb(PixImg& im_float, const ColorStat& stat_linrgb);
// Per pixel 255 sqrt(o1^2 + o2^2) with o1 = (R - G) / sqrt 2 and
// o2 = (2 B - 2 G) / sqrt 6, truncated, at most 255; 0.
int getSaturationMapInLinRgb(PixImg& im_saturation, const PixImg& im_float);
// Corrects im_float in place with stat_linrgb, writes its sRGB image and its
// saturation map. The images must hold pixels (else the allocation check's
// code) and have their formats (else -1, nothing written).
int getColCorrAndSaturationMap(PixImg& im_colcorrected, PixImg& im_saturation, PixImg& im_float,
                               const ColorStat& stat_linrgb);
// The same after computing stat_linrgb from im_float with threshold 0.2 and
// the weights (which must hold pixels).
int getColCorrAndSaturationMap(PixImg& im_colcorrected, PixImg& im_saturation, PixImg& im_float,
                               ColorStat& stat_linrgb, const PixImg& weights);

// The weighted clarity (0 to 256) of the central quarter of an 8-bit image's
// channel mean: four histograms of neighbour differences (horizontal,
// vertical: 2 |d|; diagonals: (10 |d| + 3) / 7, all at most 255), each pixel
// adding the mask's weight at its position (the mask may have another size;
// positions are scaled); with params, pixels of weight <= 0 are left out.
// The score is the smallest of the four levels reached by 95 % of the total
// weight. std::runtime_error for an image or mask of the wrong type (the
// guarded-call text), "Failed to check image focus: number of accumulated
// pixels <= 0" when no pixel counts.
int ComputeClarityConfidenceWeighted(const PixImg& zone_image, const PixImg& mask,
                                     const PhotoIntegratorSessionParams* params);

// weighted_im = src_im (UINT8) with every sample v of pixel (x, y) becoming
// floor(v w(x, y) + 0.5), saturated to 0..255 (weights of src's size); 0.
// std::runtime_error (guarded-call text) when the copy fails.
int GetMaskedImage(PixImg& weighted_im, const PixImg& src_im, const PixImg& weights);

// out = the largest value v of the one-channel UINT8 image for which the
// total weight of the pixels with values >= v exceeds q times the total
// weight (REAL32 weights of the image's size); 0 when no value does. 0, or -1
// for images of the wrong format.
int GetQuantileWeighted(int& out, double q, const PixImg& values, const PixImg& weights);

}  // namespace qz::image_integrator
