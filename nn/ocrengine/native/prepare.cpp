// Cell preparation: enlargement to the minimum size, then one of three
// contrast stretches.

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "nn/ocrengine/internal/engine_common.h"
#include "nn/ocrengine/ocr_engine_dedirevev.h"
#include "piximg/auto_contrast.h"
#include "piximg/copy.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "piximg/value_bounds.h"

namespace qz::ocr {

int AutoContrastImageThresh(PixImg& dst, const PixImg& src, float satur_black, float satur_white,
                            float max_stretch) {
  if (piximg::AssureImageIsAllocated(dst) < 0 || piximg::AssureImageIsAllocated(src) < 0) return -1;
  if (!(satur_black >= 0.0f && satur_black <= 1.0f) || !(satur_white >= 0.0f && satur_white <= 1.0f)) return -1;
  if (!(max_stretch >= 0.0f)) return -1;
  if (piximg::CompareImageFormats(dst, src) < 0) return -1;
  if (src.scalar_type != TYP_UINT8 || src.channels != 1) return -1;

  const float n = static_cast<float>(src.width) * static_cast<float>(src.height);
  const auto black = static_cast<std::int64_t>(satur_black * n + 0.5f);
  const auto white = static_cast<std::int64_t>(satur_white * n + 0.5f);
  std::int64_t histogram[256] = {};
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(src, y);
    for (int x = 0; x < src.width; ++x) ++histogram[row[x]];
  }

  float k = 0.0f;
  float r = 256.0f;
  if (black > 0 || white > 0) {
    if (black > 0) {
      int m = 0;
      std::int64_t cumulative = histogram[0];
      while (m < 255 && cumulative < black) cumulative += histogram[++m];
      k = static_cast<float>(m) + static_cast<float>(cumulative - black) / static_cast<float>(histogram[m]);
    }
    float l = 256.0f;
    if (white > 0) {
      int v = 255;
      std::int64_t cumulative = histogram[255];
      while (v > 0 && cumulative < white) cumulative += histogram[--v];
      const std::int64_t above = cumulative - histogram[v];
      l = static_cast<float>(v) + static_cast<float>(white - above) / static_cast<float>(histogram[v]);
    }
    if (k >= 0.0f && k < l && l <= 256.0f) {
      r = l - k;
    } else {
      // The levels have met or crossed: a one-level step around their middle.
      const float middle = (k + l) * 0.5f;
      const float upper = middle + 1.0f;
      if (middle > 0.0f && upper < 255.0f) {
        k = middle;
        r = upper - middle;
      } else if (middle > 0.0f) {
        if (middle == 255.0f) {
          k = 254.0f;
          r = 1.0f;
        } else {
          k = middle;
          r = 255.0f - middle;
        }
      } else {
        k = 0.0f;
        r = upper;
      }
    }
  }
  const float lift = k / max_stretch;
  float gain = 0.0f;
  float offset = 0.0f;
  if (lift > 0.0f) {
    gain = (255.0f - lift) / r;
    offset = lift - k * gain;
  } else {
    gain = 255.0f / r;
    offset = 0.0f - k * gain;
  }
  // Levels that an empty bin left undefined, or a black level lifted by a
  // max_stretch of 0, give no transform.
  if (!std::isfinite(gain) || !std::isfinite(offset)) return -1;
  return LinTransformImage(&dst, &src, static_cast<double>(gain), static_cast<double>(offset));
}

bool OcrEngineDedIrevev::PrepareCellImage(PixImg& work, const PixImg& src) const {
  const bool scaled = internal::EnlargeToMinSize(work, src, min_width_, min_height_);
  if (!autocontrast_) return scaled;
  const PixImg& current = scaled ? work : src;

  piximg::ImageGuard guard;
  PixImg& contrasted = guard.get();
  if (piximg::ClonePrototype(contrasted, current, AO_PREALLOCATED) < 0) {
    throw std::runtime_error("Failed to allocate contrasted image");
  }
  if (satur_black_ >= 0.0f && satur_white_ >= 0.0f && max_stretch_ >= 0.0f) {
    internal::Require(AutoContrastImageThresh(contrasted, current, satur_black_, satur_white_, max_stretch_),
                      "Failed to perform AutoContrastImageThresh");
  } else if (satur_black_ >= 0.0f && satur_white_ >= 0.0f && max_stretch_ < 0.0f) {
    internal::Require(AutoContrastImage(&contrasted, &current, satur_black_, satur_white_, -1, -1),
                      "Failed to perform AutoContrastImage");
  } else {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (current.scalar_type != TYP_UINT8 || GetImageValueBounds(&low, &high, &current) < 0) {
      throw std::runtime_error("Failed to get image value bounds");
    }
    if (high == low) {
      // A flat cell (a blank, a space) has no contrast to stretch.
      internal::Require(piximg::Copy<std::uint8_t>(contrasted, current), "Failed to perform LinTransformImage");
    } else {
      const double gain = 255.0 / (static_cast<double>(high) - low);
      const double offset = -255.0 * low / (static_cast<double>(high) - low);
      internal::Require(LinTransformImage(&contrasted, &current, gain, offset), "Failed to perform LinTransformImage");
    }
  }
  if (scaled) piximg::FreeImage(work);
  work = contrasted;
  contrasted = PixImg{};
  return true;
}

}  // namespace qz::ocr
