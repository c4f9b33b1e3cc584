#include "recognizer/forensics/fsic_utils.h"

#include <cstdint>
#include <cstring>

#include "piximg/binarize.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"

namespace fsic_utils {

namespace {

bool IsByteMask(const PixImg& image, const PixImg& src) {
  return image.scalar_type == TYP_UINT8 && image.channels == 1 && image.width == src.width &&
         image.height == src.height;
}

int BinarizeGrey(PixImg& dst, const PixImg& grey, int threshold, PixImg& bright_mask) {
  if (threshold < 0) {
    const std::uint8_t white = 255;
    return piximg::Fill<std::uint8_t>(dst, &white);
  }
  if (threshold > 255) return piximg::ZeroFill<std::uint8_t>(dst);
  const std::uint8_t level = static_cast<std::uint8_t>(threshold);
  const int result = BinarizeSimpleImage(&dst, &grey, &level, false);
  if (result < 0) return result;
  if (bright_mask.p_zero_line == nullptr) return 0;
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* in = piximg::GetLine(grey, y);
    std::uint8_t* out = piximg::GetLine(bright_mask, y);
    for (int x = 0; x < grey.width; ++x) {
      if (in[x] > level) out[x] = 255;
    }
  }
  return 0;
}

}  // namespace

int BinarizeImage(PixImg& dst, const PixImg& src, const int& threshold, PixImg& bright_mask) {
  int result = 0;
  if (bright_mask.p_zero_line != nullptr) {
    result = piximg::AssureImageIsAllocated<CT_CONTRACT>(bright_mask);
    if (result < 0) return result;
    if (!IsByteMask(bright_mask, src)) return -1;
  }
  result = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst);
  if (result < 0) return result;
  result = piximg::AssureImageIsAllocated<CT_CONTRACT>(src);
  if (result < 0) return result;
  if (!IsByteMask(dst, src) || src.scalar_type != TYP_UINT8) return -1;
  if (src.channels == 1) return BinarizeGrey(dst, src, threshold, bright_mask);
  piximg::ImageGuard grey;
  result = piximg::CloneDimensionedPrototype(grey.get(), src, 1);
  if (result < 0) return result;
  result = ReduceImageChannels(&grey.get(), &src, COOP_AVE);
  if (result < 0) return result;
  return BinarizeGrey(dst, grey.get(), threshold, bright_mask);
}

int BinarizeImage(const BinarizationParams& params, PixImg& dst, const PixImg& src, PixImg& bright_mask) {
  const int threshold = params.Threshold();
  return BinarizeImage(dst, src, threshold, bright_mask);
}

}  // namespace fsic_utils
