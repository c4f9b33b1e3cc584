#include "common/image_utils.h"

#include <cstdint>
#include <stdexcept>

#include "piximg/convert.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"

namespace qz::utils {

namespace {

// 1/255 as the float the conversions have always used.
constexpr float kByteToUnit = 0.003921569f;

// Frees an image on every exit.
struct FreeOnExit {
  PixImg& image;
  ~FreeOnExit() { piximg::FreeImage(image); }
};

}  // namespace

int ConvertImageToFloat(PixImg& dst, const PixImg& src) {
  int result = piximg::CloneRetypifiedPrototype(dst, src, TYP_REAL32);
  if (result < 0) return result;
  if (src.scalar_type == TYP_REAL32) return piximg::Copy<real32_t>(dst, src);
  result = piximg::ConvertWithScale<real32_t, std::uint8_t>(dst, src, kByteToUnit, 0.0f);
  if (result < 0) piximg::FreeImage(dst);
  return result;
}

int ConvertImageToUint8(PixImg& dst, const PixImg& src) {
  int result = piximg::CloneRetypifiedPrototype(dst, src, TYP_UINT8);
  if (result < 0) return result;
  if (src.scalar_type == TYP_UINT8) return piximg::Copy<std::uint8_t>(dst, src);
  result = piximg::ConvertWithScale<std::uint8_t, real32_t>(dst, src, 255.0f, 0.0f);
  if (result < 0) piximg::FreeImage(dst);
  return result;
}

int ConvertImageToGrayUint8(PixImg& dst, const PixImg& src) {
  PixImg bytes{};
  FreeOnExit release{bytes};
  const PixImg* source = &src;
  if (src.scalar_type == TYP_REAL32 || src.scalar_type == TYP_REAL64) {
    int result = piximg::CloneRetypifiedPrototype(bytes, src, TYP_UINT8);
    if (result < 0) return result;
    result = src.scalar_type == TYP_REAL32
                 ? piximg::ConvertWithScale<std::uint8_t, real32_t>(bytes, src, 255.0f, 0.0f)
                 : piximg::ConvertWithScale<std::uint8_t, real64_t>(bytes, src, 255.0f, 0.0f);
    if (result < 0) return result;
    source = &bytes;
  }
  int result = piximg::CloneDimensionedPrototype(dst, *source, 1);
  if (result < 0) return result;
  result = piximg::ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>(&dst, source);
  return result < 0 ? result : 0;
}

PixImg GetImageRegion(const PixImg& image, int x, int y, int width, int height) {
  PixImg region{};
  if (piximg::GetRegion(region, image, x, y, width, height, false) != 0) {
    throw std::invalid_argument("Bad image region.");
  }
  return region;
}

}  // namespace qz::utils
