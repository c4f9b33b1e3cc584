// Automatic contrast: quantiles of the histogram, then one linear transform
// (or a threshold when the stretch degenerates into a step).

#include "piximg/auto_contrast.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "piximg/binarize.h"
#include "piximg/copy.h"
#include "piximg/histogram.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"

namespace {

constexpr int kNothingToDo = 1;

// The parameter checks shared by both entry points.
int CheckContrastCall(const PixImg* dst, const PixImg* src, double sb, double sw, double bp,
                      double ma) {
  if (!(sb >= 0) || !(sw >= 0)) return MR_BAD_ARGS;
  if (ma > 0 && !(bp >= 0 && bp <= 1)) return MR_BAD_ARGS;
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  return 0;
}

// The image checks shared by both entry points; kNothingToDo for an image
// without samples.
int CheckImages(const PixImg* dst, const PixImg* src) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (piximg::CompareImageFormats(*dst, *src) < 0) return MR_BAD_ARGS;
  if (!IsImageNonEmpty(*dst)) return kNothingToDo;
  if (dst->scalar_type != TYP_UINT8 || dst->channels > 1) return MR_NOT_IMPLEMENTED;
  return 0;
}

PixImg ByteRow(std::uint8_t* bytes) {
  PixImg row{};
  row.scalar_type = TYP_UINT8;
  row.width = 256;
  row.height = 1;
  row.channels = 1;
  row.stride = 256;
  row.p_zero_line = bytes;
  return row;
}

}  // namespace

int AutoContrastImageEx(PixImg* dst, const PixImg* src, std::uint32_t* dst_histogram,
                        const std::uint32_t* src_histogram, double saturate_black,
                        double saturate_white, double binding_point, double max_amplification,
                        PrecisionControl precision) {
  if (const int rc = CheckContrastCall(dst, src, saturate_black, saturate_white, binding_point,
                                       max_amplification);
      rc < 0)
    return rc;
  if (src_histogram == nullptr) return MR_BAD_ARGS;
  if (const int rc = CheckImages(dst, src); rc != 0) return rc == kNothingToDo ? 0 : rc;

  const double cap = max_amplification > 0 ? 1.0 / max_amplification : 0.0;
  std::uint32_t h[256];
  std::memcpy(h, src_histogram, sizeof h);
  // Running sums in 64 bits: a histogram of more than 2^32 - 1 counts is refused
  // rather than wrapped.
  std::uint64_t c[256];
  std::uint64_t run = 0;
  for (int v = 0; v < 256; ++v) c[v] = run += h[v];
  const std::uint64_t n = c[255];
  if (n == 0 || n > UINT32_MAX) return MR_BAD_ARGS;

  const double fb = saturate_black * static_cast<double>(n) + 0.5;
  const double fw = saturate_white * static_cast<double>(n) + 0.5;
  if (fb >= 4294967296.0 || fw >= 4294967296.0) return MR_BAD_ARGS;  // more than all pixels
  const std::uint64_t nb = static_cast<std::uint32_t>(fb), nw = static_cast<std::uint32_t>(fw);
  if (nb + nw > n) return MR_BAD_ARGS;

  // L: the position below which nb samples lie; U: above which nw lie.
  double low, range, f;
  int k;
  if (n == nb) {
    low = 255.5;
    range = 0;
    k = 255;
    f = 0.5;
  } else if (n == nw) {
    low = -0.5;
    range = 0;
    k = 0;
    f = -0.5;
  } else {
    k = 0;
    while (c[k] <= nb) ++k;
    const std::uint64_t below = k > 0 ? c[k - 1] : 0;
    f = static_cast<double>(nb - below) / h[k];
    low = k + f;
    if (nb + nw == n) {
      range = 0;
    } else {
      const std::uint64_t target = n - nw;
      int j = k;
      while (c[j] < target) ++j;
      const double high = j + 1 - static_cast<double>(c[j] - target) / h[j];
      range = high - low;
    }
  }

  if (dst_histogram != nullptr) std::memset(dst_histogram, 0, 256 * sizeof(std::uint32_t));
  double s = range / 256;
  if (cap > s) s = cap;

  if (s == 0) {
    // A step: every sample below the cut becomes 0, the others 255.
    const int t = f >= 0.5 ? k + 1 : k;
    if (dst_histogram != nullptr) {
      const std::uint64_t e = f < 0.5 ? h[k] : 0;
      dst_histogram[0] = static_cast<std::uint32_t>(c[k] - e);
      dst_histogram[255] = static_cast<std::uint32_t>(n - c[k] + e);
    }
    // A cut above 255 leaves every sample below it.
    if (t > 255) return ZeroFillImage8(*dst);
    const std::uint8_t threshold = static_cast<std::uint8_t>(t);
    return BinarizeSimpleImage(dst, src, &threshold, false);
  }

  // The pixel centre v + 0.5 maps to a (v + 0.5 - L) + offset, and 0.5 comes
  // off again; the spare output range (with a capped gain) goes below the
  // stretched range in the proportion of the binding point.
  const double a = 1.0 / s;
  const double bp = cap > 0 || std::isfinite(binding_point) ? binding_point : 0.0;
  const double b = (256 - a * range) * bp + (0.5 - low) * a - 0.5;
  if (dst_histogram != nullptr) {
    std::uint8_t ramp[256], table[256];
    for (int v = 0; v < 256; ++v) ramp[v] = static_cast<std::uint8_t>(v);
    PixImg ramp_row = ByteRow(ramp), table_row = ByteRow(table);
    if (const int rc = LinTransformImage(&table_row, &ramp_row, a, b, precision); rc != 0)
      return rc;
    // The histogram of the result follows from the table, without a pass
    // over the image.
    for (int v = 0; v < 256; ++v) dst_histogram[table[v]] += h[v];
  }
  return LinTransformImage(dst, src, a, b, precision);
}

int AutoContrastImage(PixImg* dst, const PixImg* src, double saturate_black, double saturate_white,
                      double binding_point, double max_amplification,
                      PrecisionControl precision) {
  if (const int rc = CheckContrastCall(dst, src, saturate_black, saturate_white, binding_point,
                                       max_amplification);
      rc < 0)
    return rc;
  if (const int rc = CheckImages(dst, src); rc != 0) return rc == kNothingToDo ? 0 : rc;
  std::uint32_t histogram[256];
  if (const int rc = ComputeByteHistogram(histogram, 256, src); rc != 0) return rc;
  return AutoContrastImageEx(dst, src, nullptr, histogram, saturate_black, saturate_white,
                             binding_point, max_amplification, precision);
}
