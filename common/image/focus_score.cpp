#include "common/focus_score.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "piximg/convert.h"
#include "piximg/copy.h"
#include "piximg/gradient.h"
#include "piximg/guarded_call.h"
#include "piximg/histogram.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/unary_ops.h"


namespace {

// The unmasked score's differences: grey average, floats 0..255, central
// differences into dx and dy (empty records on entry), 0 on the columns and
// rows without both neighbours.
void ComputeDifferences(const PixImg& image, PixImg& img_dx, PixImg& img_dy) {
  piximg::ImageGuard gray_guard, float_guard;
  PixImg& img_gray = gray_guard.get();
  PixImg& imgf32 = float_guard.get();
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(img_gray, image, 1));
  CORE_CALL(ReduceImageChannels(&img_gray, &image, COOP_AVE));
  PIXIMG_CALL(piximg::CloneRetypifiedPrototype(imgf32, img_gray, TYP_REAL32));
  PIXIMG_CALL(piximg::ConvertWithScale<real32_t, uint8_t>(imgf32, img_gray, 1.0f, 0.0f));
  PIXIMG_CALL(piximg::ClonePrototype(img_dx, imgf32));
  PIXIMG_CALL(piximg::ClonePrototype(img_dy, imgf32));
  CORE_CALL(GetImageGradient(&img_dx, &img_dy, &imgf32, GMO_STRAIGHT_CROSS_DRAFT, BO_VOID));
}

real32_t SmallerQuantile(const PixImg& img_dx, const PixImg& img_dy, real32_t quantile) {
  const real32_t q_y = tolvex_common_get_quantile(img_dy, quantile);
  const real32_t q_x = tolvex_common_get_quantile(img_dx, quantile);
  return q_y < q_x ? q_y : q_x;
}

}  // namespace

real32_t tolvex_common_EstimateFocusScore(real32_t quantile, const PixImg& image) {
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(image) != 0)
    throw std::runtime_error("tolvex_common_EstimateFocusScore:bad image state");
  piximg::ImageGuard dx_guard, dy_guard;
  ComputeDifferences(image, dx_guard.get(), dy_guard.get());
  return SmallerQuantile(dx_guard.get(), dy_guard.get(), quantile);
}

real32_t tolvex_common_EstimateFocusScore(real32_t quantile, const PixImg& image, const PixImg& mask) {
  PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(image));
  PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(mask));
  if (mask.scalar_type != TYP_UINT8 || mask.channels != 1) {
    throw std::runtime_error(piximg::FormatFailedCall(
        "piximg_raw::AssureImageFitsRaw<CT_CONTRACT>(mask, m1n::Typ(TYP_UINT8), m1n::Channels(1))",
        __PRETTY_FUNCTION__, __LINE__, piximg::ErrorCodeToString(-1)));
  }
  piximg::ImageGuard dx_guard, dy_guard;
  PixImg& img_dx = dx_guard.get();
  PixImg& img_dy = dy_guard.get();
  ComputeDifferences(image, img_dx, img_dy);
  CORE_CALL(fill_zero_masked(img_dx, mask));
  CORE_CALL(fill_zero_masked(img_dy, mask));
  return SmallerQuantile(img_dx, img_dy, quantile);
}

real32_t tolvex_common_get_quantile(const PixImg& img, const real32_t& quantile) {
  piximg::ImageGuard abs_guard, uint_guard;
  PixImg& img_abs = abs_guard.get();
  PixImg& img_uint = uint_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(img_abs, img));
  CORE_CALL(OperateImageUnary(&img_abs, &img, UNOP_ABS));
  PIXIMG_CALL(piximg::CloneRetypifiedPrototype(img_uint, img_abs, TYP_UINT8));
  PIXIMG_CALL(piximg::ConvertWithScale<uint8_t, real32_t>(img_uint, img_abs, 1.0f, 0.0f));
  std::array<std::uint32_t, 256> hist{};
  PixImg hist_image{};
  PIXIMG_CALL(piximg::WrapScalarVector<uint32_t>(hist_image, hist.data(), 256, DO_HORIZONTAL));
  const std::uint8_t bounds[2] = {0, 255};
  CORE_CALL(Compute1ChImageHistogram(&hist_image, bounds, &img_uint));

  const real32_t n = static_cast<real32_t>(img_uint.width) * static_cast<real32_t>(img_uint.height);
  real32_t cum = 0.0f;
  for (int i = 0; i < 256; ++i) {
    const real32_t p = static_cast<real32_t>(hist[i]) / n;
    cum = cum + p;
    // Empty bins cannot be where a quantile of at least 0 lies; skipping
    // them keeps a 0 share out of the divisor.
    if (p > 0.0f && cum > quantile)
      return (static_cast<real32_t>(i + 1) - (cum - quantile) / p) / 255.0f;
  }
  return 0.0f;
}

int EstimateFocusScoreWrapper(real32_t* score, const PixImg& image, real32_t quantile) {
  try {
    const real32_t value = tolvex_common_EstimateFocusScore(quantile, image);
    *score = value;
    return 0;
  } catch (const std::exception&) {
    return -4;
  }
}

int EstimateFocusScoreWrapper(real32_t* score, const PixImg& image, const PixImg& mask,
                              real32_t quantile) {
  try {
    const real32_t value = tolvex_common_EstimateFocusScore(quantile, image, mask);
    *score = value;
    return 0;
  } catch (const std::exception&) {
    return -4;
  }
}

int fill_zero_masked(PixImg& img, const PixImg& mask) {
  int result = piximg::AssureImageIsAllocated<CT_CONTRACT>(img);
  if (result != 0) return result;
  result = piximg::AssureImageIsAllocated<CT_CONTRACT>(mask);
  if (result != 0) return result;
  if (mask.scalar_type != TYP_UINT8 || mask.channels != 1 || img.scalar_type != TYP_REAL32 ||
      img.channels != 1 || img.width != mask.width || img.height != mask.height)
    return -1;
  for (int y = 0; y < img.height; ++y) {
    real32_t* row = piximg::GetLine<real32_t>(img, y);
    const std::uint8_t* m = piximg::GetLine(mask, y);
    for (int x = 0; x < img.width; ++x)
      if (m[x] == 0) row[x] = 0.0f;
  }
  return 0;
}

int ComputeMask1Ch(PixImg& mask, const PixImg& gray, const FocusOptions* options,
                   std::int32_t* bad_count) {
  int result = piximg::AssureImageIsAllocated<CT_CONTRACT>(mask);
  if (result != 0) return result;
  result = piximg::AssureImageIsAllocated<CT_CONTRACT>(gray);
  if (result != 0) return result;
  if (options == nullptr || mask.scalar_type != TYP_UINT8 || mask.channels != 1 ||
      gray.scalar_type != TYP_UINT8 || gray.channels != 1 || mask.width != gray.width ||
      mask.height != gray.height)
    return -1;
  result = piximg::Fill<std::uint8_t>(mask, &options->fill_value);
  if (result != 0) return result;
  const int width = gray.width, height = gray.height;
  const std::uint8_t mark = options->mark_value, trigger = options->trigger_value;
  std::int32_t count = 0;
  auto mark_around = [&](int j, int y) {
    for (int r = std::max(y - 1, 0); r <= std::min(y + 1, height - 1); ++r) {
      std::uint8_t* row = piximg::GetLine(mask, r);
      for (int c = std::max(j - 1, 0); c <= std::min(j + 1, width - 1); ++c) {
        if (row[c] != mark) {
          row[c] = mark;
          ++count;
        }
      }
    }
  };
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* g = piximg::GetLine(gray, y);
    for (int j = 0; j < width && g[j] == trigger; ++j) mark_around(j, y);
    for (int j = width - 1; j >= 1 && g[j] == trigger; --j) mark_around(j, y);
  }
  if (bad_count != nullptr) *bad_count = count;
  return 0;
}
