// Format conversions of Ostrel::Image: a table from (source, target) to a
// routine, built once on first use.

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "libvorn/ostrel/image.h"

namespace Ostrel {

ConvertRoutine ConvertGRAY2RGB = nullptr;
ConvertRoutine ConvertRGB2GRAY = nullptr;
ConvertRoutine ConvertBayerBG2GRAY = nullptr;
ConvertRoutine ConvertBayerGB2GRAY = nullptr;
ConvertRoutine ConvertBayerGR2GRAY = nullptr;
ConvertRoutine ConvertBayerRG2GRAY = nullptr;

void debayer_bilinear(const uint8_t* src, uint8_t* dst, int width, int height, int blueSide, bool startGreen) {
  const size_t w = static_cast<size_t>(width);
  int b = blueSide;
  bool s = startGreen;
  for (int y = 1; y + 1 < height; ++y, b = -b, s = !s) {
    const uint8_t* up = src + (static_cast<size_t>(y) - 1) * w;
    const uint8_t* row = up + w;
    const uint8_t* down = row + w;
    uint8_t* line = dst + static_cast<size_t>(y) * w * 3 + 1;  // green byte of pixel 0
    auto green = [&](int x) {
      uint8_t* o = line + 3 * static_cast<size_t>(x);
      o[-b] = static_cast<uint8_t>((up[x] + down[x] + 1) >> 1);
      o[0] = row[x];
      o[b] = static_cast<uint8_t>((row[x - 1] + row[x + 1] + 1) >> 1);
    };
    auto other = [&](int x) {
      uint8_t* o = line + 3 * static_cast<size_t>(x);
      o[-b] = static_cast<uint8_t>((up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1] + 2) >> 2);
      o[0] = static_cast<uint8_t>((up[x] + row[x - 1] + row[x + 1] + down[x] + 2) >> 2);
      o[b] = row[x];
    };
    int x = 1;
    if (s && x <= width - 2) {
      green(x);
      x = 2;
    }
    for (; x + 1 <= width - 2; x += 2) {
      other(x);
      green(x + 1);
    }
    if (x <= width - 2) other(x);
  }
}

namespace {

template <int kBlueSide, bool kStartGreen>
void ConvertBayerToRgb(const Image& src, Image& dst) {
  // The border of the result is not computed; it reads as zero.
  if (dst.size() == 0) return;
  std::memset(dst.data(), 0, dst.size());
  debayer_bilinear(src.data(), dst.data(), src.width(), src.height(), kBlueSide, kStartGreen);
}

using Table = std::map<std::pair<PixelFormat, PixelFormat>, ConvertRoutine>;

const Table& Conversions() {
  static const Table table = {
      {{PixelFormat::BayerBG8, PixelFormat::RGB8}, &ConvertBayerToRgb<+1, false>},
      {{PixelFormat::BayerGB8, PixelFormat::RGB8}, &ConvertBayerToRgb<+1, true>},
      {{PixelFormat::BayerGR8, PixelFormat::RGB8}, &ConvertBayerToRgb<-1, true>},
      {{PixelFormat::BayerRG8, PixelFormat::RGB8}, &ConvertBayerToRgb<-1, false>},
      {{PixelFormat::Gray8, PixelFormat::RGB8}, ConvertGRAY2RGB},
      {{PixelFormat::RGB8, PixelFormat::Gray8}, ConvertRGB2GRAY},
      {{PixelFormat::BayerBG8, PixelFormat::Gray8}, ConvertBayerBG2GRAY},
      {{PixelFormat::BayerGB8, PixelFormat::Gray8}, ConvertBayerGB2GRAY},
      {{PixelFormat::BayerGR8, PixelFormat::Gray8}, ConvertBayerGR2GRAY},
      {{PixelFormat::BayerRG8, PixelFormat::Gray8}, ConvertBayerRG2GRAY},
  };
  return table;
}

std::string NameOf(PixelFormat format) {
  try {
    return GetPixelFormatName(format);
  } catch (const std::out_of_range&) {
    return "format " + std::to_string(static_cast<uint32_t>(format));
  }
}

}  // namespace

Image Image::convert(PixelFormat target) const {
  if (target == format()) return *this;
  const Table& table = Conversions();
  const auto it = table.find({format(), target});
  if (it == table.end() || it->second == nullptr)
    throw std::invalid_argument("Ostrel::Image::convert: no conversion from " + NameOf(format()) + " to " +
                                NameOf(target));
  // The routines read a whole frame of the source's computed size.
  const size_t needed = computedSize(width(), height(), format());
  if (needed != 0 && (data() == nullptr || size() < needed))
    throw std::invalid_argument("Ostrel::Image::convert: the image holds fewer bytes than its size");
  Image result(width(), height(), target);
  it->second(*this, result);
  result.setPpm(ppm());
  return result;
}

}  // namespace Ostrel
