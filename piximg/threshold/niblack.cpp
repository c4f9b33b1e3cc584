// Niblack-style local binarisation in fixed point.

#include "piximg/niblack.h"

#include <cmath>
#include <cstdint>

#include "piximg/binarize.h"
#include "piximg/box_filter.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"

namespace {

// trunc(256 v + 0.5), kept within a range where the per-pixel sums cannot
// overflow 64 bits; NaN counts as 0.
std::int64_t FixedPoint8(double v) {
  const double t = 256.0 * v + 0.5;
  if (!(t == t)) return 0;
  constexpr double kLimit = 1e15;
  if (t > kLimit) return static_cast<std::int64_t>(kLimit);
  if (t < -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(t);
}

int NewLike(piximg::ImageGuard& img, const PixImg& src) {
  const int rc = piximg::ClonePrototype(img.get(), src);
  return rc < 0 ? MR_NO_MEMORY : 0;
}

template <typename Acc>
void WriteRow(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* mean,
              const std::uint8_t* spread, int width, Acc r, Acc a, bool invert) {
  const std::uint8_t dark = invert ? 255 : 0;
  for (int x = 0; x < width; ++x) {
    const bool light = r * spread[x] + a > 256 * (static_cast<Acc>(mean[x]) - in[x]);
    out[x] = light ? 255 - dark : dark;
  }
}

}  // namespace

int BinarizeNiblackImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, double ratio,
                         double addition, BorderOption border, bool invert) {
  if (const int rc = CheckBinarizePair(dst, src); rc < 0) return rc;
  if (wing_x < 1 || wing_y < 1) return MR_BAD_ARGS;
  // BO_IGNORE would read around the deviation image, a temporary with no
  // margins: the means could never be had that way.
  if (border == BO_IGNORE) return MR_BAD_ARGS;
  if (dst->scalar_type != TYP_UINT8 || src->scalar_type != TYP_UINT8) return MR_NOT_IMPLEMENTED;
  // Each pixel is read and written at the same place, so only the same view
  // can be both.
  if (CheckImageOverlap(*dst, *src) < 0) return MR_BAD_ARGS;

  piximg::ImageGuard mean, deviation, spread;
  if (NewLike(mean, *src) < 0 || NewLike(deviation, *src) < 0 || NewLike(spread, *src) < 0)
    return MR_NO_MEMORY;
  if (const int rc = AverFilterImage(&mean.get(), src, wing_x, wing_y, border); rc != 0) return rc;
  if (const int rc = MergeImage(&deviation.get(), src, &mean.get(), BIOP_ADF); rc != 0) return rc;
  if (const int rc = AverFilterImage(&spread.get(), &deviation.get(), wing_x, wing_y, border);
      rc != 0)
    return rc;

  const std::int64_t r = FixedPoint8(ratio), a = FixedPoint8(addition);
  // Usual parameters keep every term within 32 bits, where the loop vectorises.
  const bool narrow = r >= -(1 << 22) && r <= (1 << 22) && a >= -(1 << 29) && a <= (1 << 29);
  for (int y = 0; y < src->height; ++y) {
    const std::uint8_t* in = RowPtr(*src, y);
    const std::uint8_t* m = RowPtr(mean.get(), y);
    const std::uint8_t* s = RowPtr(spread.get(), y);
    std::uint8_t* out = RowPtr(*dst, y);
    if (narrow)
      WriteRow<std::int32_t>(out, in, m, s, src->width, static_cast<std::int32_t>(r),
                             static_cast<std::int32_t>(a), invert);
    else
      WriteRow<std::int64_t>(out, in, m, s, src->width, r, a, invert);
  }
  return 0;
}
