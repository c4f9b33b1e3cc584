#include "common/image_utils.h"

#include <cstdint>
#include <stdexcept>

#include "piximg/convert.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"
#include "piximgio/image_file_io.h"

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

int LoadImage(PixImg& img, const char* path) {
  if (path == nullptr) return -1;
  const PixImg before = img;
  int result = piximgio::ReadFilePrototype(&img, path, 0);
  if (result < 0) return result;
  // The header comes from the file: a picture beyond what the file layer
  // decodes by default is refused before anything is allocated for it.
  if (img.width > piximgio::kDefaultMaxWidth || img.height > piximgio::kDefaultMaxHeight) {
    img = before;
    return -1;
  }
  result = piximg::AllocImage(img, 16);
  if (result < 0) return result;
  result = piximgio::LoadFile(&img, path, 0);
  if (result < 0) piximg::FreeImage(img);
  return result;
}

int ResizeImage(PixImg& dst, const PixImg& src, const std::int32_t* size) {
  if (size == nullptr || size[0] <= 0 || size[1] <= 0 || src.scalar_type != TYP_UINT8) return -1;
  int result = piximg::CloneResizedPrototype(dst, src, size[0], size[1]);
  if (result < 0) return result;
  result = piximg::Scale<std::uint8_t, QO_PIXEL>(dst, src);
  if (result < 0) piximg::FreeImage(dst);
  return result;
}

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
