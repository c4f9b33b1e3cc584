// Ostrel::Image to and from files, through stb.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "libvorn/ostrel/image.h"
#include "libvorn/ostrel/stb_codecs.h"
#include "libvorn/ostrel/utils.h"

namespace Ostrel {

int Image::save(const std::string& path) const {
  if (format() == PixelFormat::JPEG) {
    if (data() != nullptr) Utils::ReplaceFile(path + ".jpg", data(), size());
    return 1;
  }
  const uint32_t components = getImageFormatDesc(format()).channels;
  const uint64_t needed = uint64_t{width()} * height() * components;
  // The BMP writer reads width x height x components bytes: an image that
  // holds fewer (or none) is not written.
  if (components == 0 || needed == 0 || data() == nullptr || size() < needed) return 1;
  const std::vector<uint8_t> bmp = stb::EncodeBmp(data(), width(), height(), static_cast<int>(components));
  if (!bmp.empty()) Utils::ReplaceFile(path + ".bmp", bmp.data(), bmp.size());
  return 1;
}

int Image::save16(const std::string& path) const {
  const size_t samples = size_t{width()} * height();
  if (format() != PixelFormat::Gray16 || samples == 0 || data() == nullptr || size() < samples * 2) return 1;
  std::vector<uint8_t> high(samples);
  for (size_t i = 0; i < samples; ++i) high[i] = data()[2 * i + 1];
  const std::vector<uint8_t> png = stb::EncodePng(high.data(), width(), height(), 1, width());
  if (!png.empty()) Utils::ReplaceFile(path, png.data(), png.size());
  return 1;
}

void Image::load(const std::string& path) {
  const auto fail = [&] { return std::runtime_error(Utils::Format("Failed to load image from %s", path.c_str())); };
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw fail();
  int w = 0, h = 0;
  uint8_t* pixels = stb::LoadGray8(file.get(), &w, &h);
  if (pixels == nullptr) throw fail();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) {
    std::free(pixels);
    throw fail();
  }
  Image loaded(static_cast<size_t>(w), static_cast<size_t>(h), PixelFormat::BayerGB8, pixels,
               [](void* p) { std::free(p); }, 0);
  swap(loaded);
}

void Image::load16(const std::string& path) {
  load(path);
  block_->format = PixelFormat::Gray16;
  block_->width = static_cast<uint16_t>(block_->width >> 1);
}

}  // namespace Ostrel
