#pragma once
// The colour that fills the parts of a normalised (desheared) image that
// have no source pixels: one byte per channel of the image.

#include <cstdint>
#include <vector>

#include "piximg/pix_img.h"

namespace qz::ocr {

enum FillingMethod : std::int32_t { kFillZeros = 0, kFillOnes = 1, kFillMean = 2 };

class BackgroundFillerBuilder {
 public:
  using Filler = std::vector<std::uint8_t>;

  // The per-channel mean of an 8-bit image, rounded down; the sums are 64-bit,
  // exact for any image size. std::invalid_argument "source line was not
  // allocated!" for an image without pixels; std::runtime_error for an image
  // of another sample type.
  Filler mean(const PixImg& image) const;
  // value for every channel.
  Filler uniform(const PixImg& image, std::uint8_t value) const;
  // kFillOnes: 255; kFillMean: the mean; kFillZeros (and anything else): 0.
  Filler Build(const PixImg& image, FillingMethod method) const;
};

}  // namespace qz::ocr
