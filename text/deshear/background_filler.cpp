#include "text/deshear/background_filler.h"

#include <stdexcept>

#include "piximg/record.h"

namespace qz::ocr {

BackgroundFillerBuilder::Filler BackgroundFillerBuilder::mean(const PixImg& image) const {
  if (image.p_zero_line == nullptr) throw std::invalid_argument("source line was not allocated!");
  if (image.scalar_type != TYP_UINT8 || image.channels < 1) {
    throw std::runtime_error("BackgroundFillerBuilder::mean: the image must have 8-bit samples");
  }
  const int channels = image.channels;
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(channels), 0);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(image, y);
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < channels; ++c) sums[static_cast<std::size_t>(c)] += row[x * channels + c];
    }
  }
  const std::uint64_t area = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
  Filler filler;
  filler.reserve(sums.size());
  for (const std::uint64_t sum : sums) filler.push_back(static_cast<std::uint8_t>(area == 0 ? 0 : sum / area));
  return filler;
}

BackgroundFillerBuilder::Filler BackgroundFillerBuilder::uniform(const PixImg& image, std::uint8_t value) const {
  return Filler(static_cast<std::size_t>(image.channels > 0 ? image.channels : 0), value);
}

BackgroundFillerBuilder::Filler BackgroundFillerBuilder::Build(const PixImg& image, FillingMethod method) const {
  if (method == kFillOnes) return uniform(image, 255);
  if (method == kFillMean) return mean(image);
  return uniform(image, 0);
}

}  // namespace qz::ocr
