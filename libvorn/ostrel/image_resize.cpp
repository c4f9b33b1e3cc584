// Lanczos resampling of 16-bit images through CImg (no display).

#define cimg_display 0
#include <CImg.h>

#include <cstring>
#include <stdexcept>

#include "libvorn/ostrel/image.h"

namespace Ostrel {

Image Image::resize(size_t new_width, size_t new_height) const {
  if (format() != PixelFormat::Gray16)
    throw std::invalid_argument("Ostrel::Image::resize: only Gray16 images can be resized");
  if (new_width > 65535 || new_height > 65535)
    throw std::invalid_argument("Ostrel::Image: width and height are limited to 65535");
  const size_t samples = size_t{width()} * height();
  cimg_library::CImg<uint16_t> source;
  if (samples != 0 && data() != nullptr) {
    if (size() < samples * 2) throw std::invalid_argument("Ostrel::Image::resize: the image holds too few bytes");
    // A shared view: CImg only reads it.
    source.assign(reinterpret_cast<uint16_t*>(data()), width(), height(), 1, 1, true);
  }
  const cimg_library::CImg<uint16_t> resized =
      source.get_resize(static_cast<int>(new_width), static_cast<int>(new_height), 1, 1, 6, 0, 0, 0, 0, 0);
  Image result(new_width, new_height, format());
  if (result.size() != 0) {
    const size_t bytes = static_cast<size_t>(resized.width()) * static_cast<size_t>(resized.height()) * 2;
    std::memset(result.data(), 0, result.size());
    std::memcpy(result.data(), resized.data(), bytes < result.size() ? bytes : result.size());
  }
  return result;
}

}  // namespace Ostrel
