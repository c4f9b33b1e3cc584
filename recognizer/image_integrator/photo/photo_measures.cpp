#include "recognizer/image_integrator/photo_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/det_math.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"

namespace qz::image_integrator {

namespace {

// 0, or -1 (CONTRACT_VIOLATION) for a sample type other than `type`.
int AssureImageType(const PixImg& image, int type) { return image.scalar_type == type ? 0 : -1; }

// The largest magnitude the eigenvector search treats as zero.
constexpr double kNegligible = 1e-6;

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The largest eigenvalue of the symmetric matrix, from its characteristic
// polynomial in closed form.
double LargestEigenvalue(const double m[3][3]) {
  const double b = -(m[0][0] + m[1][1] + m[2][2]);
  const double c = m[0][0] * m[1][1] - m[0][1] * m[1][0] + m[1][1] * m[2][2] - m[1][2] * m[2][1] +
                   m[0][0] * m[2][2] - m[0][2] * m[2][0];
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const double d = -det;
  const double p = c - b * b / 3.0;
  const double q = d + 2.0 * b * b * b / 27.0 - b * c / 3.0;
  const double delta = 4.0 * p * p * p / 27.0 + q * q;
  if (delta > 0) {
    const double root = std::sqrt(delta);
    return std::cbrt((root - q) / 2.0) + std::cbrt((-q - root) / 2.0) - b / 3.0;
  }
  if (delta == 0) return std::cbrt(-4.0 * q) - b / 3.0;
  // Three real roots. A matrix of rank 1 (a grey photo) has delta 0 in exact
  // arithmetic; rounding can push the arccosine's argument past 1.
  const double argument = std::clamp(-q * std::sqrt(-27.0 / (p * p * p)) / 2.0, -1.0, 1.0);
  const double phi = det_acos(argument) / 3.0;
  return 2.0 * std::sqrt(-p / 3.0) * det_cos(phi) - b / 3.0;
}

float UsableScale(float scale) { return std::isfinite(scale) && std::fabs(scale) >= 1e-6f ? scale : 1.0f; }

}  // namespace

const float* SrgbToLinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (int code = 0; code < 256; ++code) {
      const double v = code / 255.0;
      values[code] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return values;
  }();
  return table.data();
}

int srgb2linrgb(PixImg& dst, const PixImg& src) {
  const float* table = SrgbToLinearTable();
  const std::int64_t samples = static_cast<std::int64_t>(src.width) * src.channels;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* in = piximg::GetLine(src, y);
    float* out = piximg::GetLine<float>(dst, y);
    for (std::int64_t i = 0; i < samples; ++i) out[i] = table[in[i]];
  }
  return 0;
}

namespace {

// The nearest code of x in (0, 1): low = the largest code with table[low] <=
// x, then low or low + 1, whichever is nearer (ties to low).
int NearestCode(const float* table, float x) {
  int low = static_cast<int>(std::upper_bound(table, table + 256, x) - table) - 1;
  low = std::clamp(low, 0, 254);
  return low + (table[low + 1] - x < x - table[low]);
}

// Positive floats order like their bit patterns, so the top bits of x (its
// exponent and kMantissaBits leading mantissa bits) name a bucket of
// consecutive floats. Every bucket is narrower than the gap between two
// codes' linear values, so it holds at most one change of the nearest code:
// a bucket without one gives its code directly, the others are searched.
constexpr int kMantissaBits = 12;
constexpr int kShift = 23 - kMantissaBits;
// Floats below 2^-14 are nearer to code 0 than to code 1 (1 / (255 x 12.92)
// is about 2^-11.7).
constexpr std::uint32_t kFirstBits = 113u << 23;  // 2^-14
constexpr std::uint32_t kOneBits = 127u << 23;    // 1.0
constexpr std::uint32_t kBuckets = (kOneBits - kFirstBits) >> kShift;

struct Bucket {
  std::uint8_t code;   // the nearest code of every float of the bucket...
  std::uint8_t mixed;  // ...unless the bucket holds a change of code
};

std::uint32_t Bits(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

float FromBits(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof(x));
  return x;
}

const Bucket* Buckets() {
  static const std::vector<Bucket> buckets = [] {
    const float* table = SrgbToLinearTable();
    std::vector<Bucket> values(kBuckets);
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t first = kFirstBits + (b << kShift);
      const int low = NearestCode(table, FromBits(first));
      const int high = NearestCode(table, FromBits(first + (1u << kShift) - 1));
      values[b] = Bucket{static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low != high)};
    }
    return values;
  }();
  return buckets.data();
}

}  // namespace

int linrgb2srgb(PixImg& dst, const PixImg& src) {
  const float* table = SrgbToLinearTable();
  const Bucket* buckets = Buckets();
  const std::int64_t samples = static_cast<std::int64_t>(src.width) * src.channels;
  for (int y = 0; y < src.height; ++y) {
    const float* in = piximg::GetLine<float>(src, y);
    std::uint8_t* out = piximg::GetLine(dst, y);
    for (std::int64_t i = 0; i < samples; ++i) {
      const float x = in[i];
      const std::uint32_t bits = Bits(x);
      if (bits < kFirstBits) {  // 0, tiny, -0 is below too; negatives and NaN have the sign bit
        out[i] = 0;
      } else if (bits >= kOneBits) {
        // 1 and above give 255; negative numbers and NaN (sign bit set or
        // NaN patterns) give 0.
        out[i] = x >= 1.0f ? 255 : 0;
      } else {
        const Bucket& bucket = buckets[(bits - kFirstBits) >> kShift];
        out[i] = bucket.mixed ? static_cast<std::uint8_t>(NearestCode(table, x)) : bucket.code;
      }
    }
  }
  return 0;
}

void PrincipalDirection(const double moments[6], double e[3]) {
  const double m[3][3] = {{moments[0], moments[3], moments[5]},
                          {moments[3], moments[1], moments[4]},
                          {moments[5], moments[4], moments[2]}};
  const double lambda = LargestEigenvalue(m);
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j] - (i == j ? lambda : 0.0);
  }
  double candidates[3][3];
  Cross(r[0], r[1], candidates[0]);
  Cross(r[0], r[2], candidates[1]);
  Cross(r[1], r[2], candidates[2]);
  int best = 0;
  double best_norm = Norm(candidates[0]);
  for (int k = 1; k < 3; ++k) {
    const double norm = Norm(candidates[k]);
    if (norm > best_norm) best = k, best_norm = norm;
  }
  if (best_norm >= kNegligible) {
    for (int k = 0; k < 3; ++k) e[k] = candidates[best][k] / best_norm;
    return;
  }
  // Rows (nearly) parallel: any unit vector orthogonal to the first row.
  const double x = r[0][0], y = r[0][1], z = r[0][2];
  const bool bx = std::fabs(x) > kNegligible, by = std::fabs(y) > kNegligible, bz = std::fabs(z) > kNegligible;
  e[0] = 1, e[1] = 0, e[2] = 0;
  if (bx && by) {
    const double n = std::sqrt(x * x + y * y);
    e[0] = y / n, e[1] = -x / n, e[2] = 0;
  } else if (bx && bz) {
    const double n = std::sqrt(x * x + z * z);
    e[0] = z / n, e[1] = 0, e[2] = -x / n;
  } else if (bx) {
    e[0] = 0, e[1] = 1, e[2] = 0;
  } else if (by && bz) {
    const double n = std::sqrt(y * y + z * z);
    e[0] = 0, e[1] = z / n, e[2] = -y / n;
  } else if (by) {
    e[0] = 0, e[1] = 0, e[2] = 1;
  }
}

void getColorStatInLinRgb(ColorStat& stat, const PixImg& img_inp, float threshold, const PixImg& weights) {
  const bool weighted = weights.p_zero_line != nullptr;
  double sum[3] = {0, 0, 0};
  double mom[6] = {0, 0, 0, 0, 0, 0};
  for (int y = 0; y < img_inp.height; ++y) {
    const float* row = piximg::GetLine<float>(img_inp, y);
    const float* w = weighted ? piximg::GetLine<float>(weights, y) : nullptr;
    for (int x = 0; x < img_inp.width; ++x) {
      if (weighted && !(w[x] > threshold)) continue;
      const double r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
      sum[0] += r, sum[1] += g, sum[2] += b;
      mom[0] += r * r, mom[1] += g * g, mom[2] += b * b;
      mom[3] += r * g, mom[4] += g * b, mom[5] += r * b;
    }
  }
  const double pixels = static_cast<double>(img_inp.width) * static_cast<double>(img_inp.height);
  for (int c = 0; c < 3; ++c) stat.mean[c] = pixels > 0 ? static_cast<float>(sum[c] / pixels) : 0.0f;
  for (int k = 0; k < 6; ++k) stat.moments[k] = mom[k];
  double e[3];
  PrincipalDirection(stat.moments, e);
  const float total = static_cast<float>(e[0]) + static_cast<float>(e[1]) + static_cast<float>(e[2]);
  for (int c = 0; c < 3; ++c) stat.scale[c] = UsableScale(3.0f * static_cast<float>(e[c]) / total);
  const float u = static_cast<float>(1.0 / std::sqrt(3.0));
  const float projection = stat.mean[0] * u + stat.mean[1] * u + stat.mean[2] * u;
  for (int c = 0; c < 3; ++c) stat.target[c] = projection * u;
}

int correctColorsByStatInLinRgb(PixImg& im_float, const ColorStat& stat_linrgb) {
  const int channels = std::min(im_float.channels, 3);
  float scale[3] = {1.0f, 1.0f, 1.0f};
  for (int c = 0; c < channels; ++c) scale[c] = UsableScale(stat_linrgb.scale[c]);
  float largest = 0.0f;
  for (int y = 0; y < im_float.height; ++y) {
    float* row = piximg::GetLine<float>(im_float, y);
    for (int x = 0; x < im_float.width; ++x) {
      float* pixel = row + static_cast<std::int64_t>(x) * im_float.channels;
      for (int c = 0; c < channels; ++c) {
        pixel[c] = (pixel[c] - stat_linrgb.mean[c]) / scale[c] + stat_linrgb.target[c];
        largest = std::max(largest, pixel[c]);
      }
    }
  }
  // Without a positive sample there is nothing to brighten towards 0.98.
  const double factor = largest > 0.0f && std::isfinite(largest) ? std::max(0.98 / largest, 1.0) : 1.0;
  if (factor != 1.0) return LinTransformImage(&im_float, &im_float, factor, 0.0);
  return 0;
}

int getSaturationMapInLinRgb(PixImg& im_saturation, const PixImg& im_float) {
  const float inv_sqrt2 = static_cast<float>(1.0 / std::sqrt(2.0));
  const float inv_sqrt6 = static_cast<float>(1.0 / std::sqrt(6.0));
  for (int y = 0; y < im_float.height; ++y) {
    const float* row = piximg::GetLine<float>(im_float, y);
    std::uint8_t* out = piximg::GetLine(im_saturation, y);
    for (int x = 0; x < im_float.width; ++x) {
      const float* p = row + static_cast<std::int64_t>(x) * im_float.channels;
      const float o1 = (p[0] - p[1]) * inv_sqrt2;
      const float o2 = (2.0f * p[2] - 2.0f * p[1]) * inv_sqrt6;
      const float s = 255.0f * std::sqrt(o1 * o1 + o2 * o2);
      out[x] = s < 255.0f ? static_cast<std::uint8_t>(s) : (std::isnan(s) ? 0 : 255);
    }
  }
  return 0;
}

namespace {

int CheckColCorrImages(const PixImg& im_colcorrected, const PixImg& im_saturation, const PixImg& im_float,
                       const PixImg* weights) {
  for (const PixImg* image : {&im_float, &im_colcorrected, &im_saturation, weights}) {
    if (image == nullptr) continue;
    const int result = piximg::AssureImageIsAllocated<CT_CONTRACT>(*image);
    if (result < 0) return result;
  }
  if (im_float.scalar_type != TYP_REAL32 || im_float.channels != 3) return -1;
  if (im_colcorrected.scalar_type != TYP_UINT8 || im_colcorrected.channels != 3) return -1;
  if (im_saturation.scalar_type != TYP_UINT8 || im_saturation.channels != 1) return -1;
  if (weights != nullptr && (weights->scalar_type != TYP_REAL32 || weights->channels != 1)) return -1;
  for (const PixImg* image : {&im_colcorrected, &im_saturation, weights}) {
    if (image != nullptr && (image->width != im_float.width || image->height != im_float.height)) return -1;
  }
  return 0;
}

void CorrectAndMeasure(PixImg& im_colcorrected, PixImg& im_saturation, PixImg& im_float,
                       const ColorStat& stat_linrgb) {
  CORE_CALL(correctColorsByStatInLinRgb(im_float, stat_linrgb));
  CORE_CALL(linrgb2srgb(im_colcorrected, im_float));
  CORE_CALL(getSaturationMapInLinRgb(im_saturation, im_float));
}

}  // namespace

int getColCorrAndSaturationMap(PixImg& im_colcorrected, PixImg& im_saturation, PixImg& im_float,
                               const ColorStat& stat_linrgb) {
  const int result = CheckColCorrImages(im_colcorrected, im_saturation, im_float, nullptr);
  if (result < 0) return result;
  CorrectAndMeasure(im_colcorrected, im_saturation, im_float, stat_linrgb);
  return 0;
}

int getColCorrAndSaturationMap(PixImg& im_colcorrected, PixImg& im_saturation, PixImg& im_float,
                               ColorStat& stat_linrgb, const PixImg& weights) {
  const int result = CheckColCorrImages(im_colcorrected, im_saturation, im_float, &weights);
  if (result < 0) return result;
  getColorStatInLinRgb(stat_linrgb, im_float, 0.2f, weights);
  CorrectAndMeasure(im_colcorrected, im_saturation, im_float, stat_linrgb);
  return 0;
}

int ComputeClarityConfidenceWeighted(const PixImg& zone_image, const PixImg& mask,
                                     const PhotoIntegratorSessionParams* params) {
  PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(zone_image));
  PIXIMG_CALL(AssureImageType(zone_image, TYP_UINT8));
  PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(mask));
  PIXIMG_CALL(AssureImageType(mask, TYP_REAL32));
  const double sx = static_cast<double>(mask.width) / zone_image.width;
  const double sy = static_cast<double>(mask.height) / zone_image.height;
  piximg::ImageGuard image;
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(image.get(), zone_image, 1));
  CORE_CALL(ReduceImageChannels(&image.get(), &zone_image, COOP_AVE));

  const int w = zone_image.width, h = zone_image.height;
  const int x0 = w >= 4 ? w / 4 : 0, nx = w >= 2 ? w / 2 : 0;
  const int y0 = h >= 4 ? h / 4 : 0, ny = h >= 2 ? h / 2 : 0;
  const int x1 = x0 + std::min(nx, w - x0 - 1);
  const int y1 = y0 + std::min(ny, h - y0 - 1);
  float histograms[4][256] = {};
  double total = 0.0;
  std::int64_t counted = 0;
  const auto scaled = [](int v, double s, int limit) {
    const int index = static_cast<int>(v * s + 0.5);
    return std::clamp(index, 0, limit - 1);
  };
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = piximg::GetLine(image.get(), y);
    const std::uint8_t* next = piximg::GetLine(image.get(), y + 1);
    if (row == nullptr || next == nullptr) throw std::runtime_error("Failed to check image focus: bad get_line result");
    const float* weights = piximg::GetLine<float>(mask, scaled(y, sy, mask.height));
    for (int x = x0; x < x1; ++x) {
      const float weight = weights[scaled(x, sx, mask.width)];
      if (params != nullptr && !(weight > 0.0f)) continue;
      const int a = row[x], b = row[x + 1], c = next[x], d = next[x + 1];
      histograms[0][std::min(255, 2 * std::abs(a - b))] += weight;
      histograms[1][std::min(255, 2 * std::abs(a - c))] += weight;
      histograms[2][std::min(255, (10 * std::abs(a - d) + 3) / 7)] += weight;
      histograms[3][std::min(255, (10 * std::abs(c - b) + 3) / 7)] += weight;
      ++counted;
      total += weight;
    }
  }
  if (counted <= 0) throw std::runtime_error("Failed to check image focus: number of accumulated pixels <= 0");
  const float limit = static_cast<float>(0.95 * total);
  int score = 256;
  for (const auto& histogram : histograms) {
    double running = 0.0;
    int level = 256;
    for (int bin = 0; bin < 256; ++bin) {
      running += histogram[bin];
      if (running >= limit) {
        level = bin;
        break;
      }
    }
    score = std::min(score, level);
  }
  return score;
}

int GetMaskedImage(PixImg& weighted_im, const PixImg& src_im, const PixImg& weights) {
  PIXIMG_CALL(piximg::Copy<std::uint8_t>(weighted_im, src_im));
  for (int y = 0; y < weighted_im.height; ++y) {
    std::uint8_t* row = piximg::GetLine(weighted_im, y);
    const float* w = piximg::GetLine<float>(weights, y);
    for (int x = 0; x < weighted_im.width; ++x) {
      for (int c = 0; c < weighted_im.channels; ++c) {
        std::uint8_t& v = row[static_cast<std::int64_t>(x) * weighted_im.channels + c];
        const float value = std::floor(v * w[x] + 0.5f);
        v = value > 0.0f ? static_cast<std::uint8_t>(std::min(value, 255.0f)) : 0;
      }
    }
  }
  return 0;
}

int GetQuantileWeighted(int& out, double q, const PixImg& values, const PixImg& weights) {
  if (values.scalar_type != TYP_UINT8 || values.channels != 1 || weights.scalar_type != TYP_REAL32 ||
      weights.channels != 1 || values.width != weights.width || values.height != weights.height) {
    return -1;
  }
  // The weights of each value, summed in pixel order: the same answer as
  // sorting the pixels by value, at one pass.
  double by_value[256] = {};
  double total = 0.0;
  for (int y = 0; y < values.height; ++y) {
    const std::uint8_t* v = piximg::GetLine(values, y);
    const float* w = piximg::GetLine<float>(weights, y);
    for (int x = 0; x < values.width; ++x) {
      by_value[v[x]] += w[x];
      total += w[x];
    }
  }
  out = 0;
  const double limit = q * total;
  double running = 0.0;
  for (int value = 255; value >= 0; --value) {
    running += by_value[value];
    if (running > limit) {
      out = value;
      break;
    }
  }
  return 0;
}

}  // namespace qz::image_integrator
