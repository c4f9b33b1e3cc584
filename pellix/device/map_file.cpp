#include "pellix/device/map_file.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "libvorn/ostrel/stb_codecs.h"
#include "libvorn/ostrel/utils.h"

namespace Ostrel::Device {

void WriteMapFile(const Image& map, const std::string& path) {
  const size_t width = map.width();
  const size_t height = map.height();
  const uint64_t samples = static_cast<uint64_t>(width) * height;
  if (map.format() != PixelFormat::Gray16 || samples == 0 || map.data() == nullptr || map.size() < samples * 2) {
    throw std::runtime_error("no correction map to write to " + path);
  }
  std::vector<uint8_t> bytes(samples * 2);
  for (uint64_t i = 0; i < samples; ++i) {
    uint16_t sample = 0;
    std::memcpy(&sample, map.data() + 2 * i, 2);
    bytes[2 * i] = static_cast<uint8_t>(sample & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  const int png_width = static_cast<int>(width * 2);
  const std::vector<uint8_t> png = stb::EncodePng(bytes.data(), png_width, static_cast<int>(height), 1, png_width);
  if (png.empty() || !Utils::ReplaceFile(path, png.data(), png.size())) {
    throw std::runtime_error("cannot write the correction map " + path);
  }
}

Image ReadMapFile(const std::string& path) {
  Image map;
  map.load16(path);
  return map;
}

}  // namespace Ostrel::Device
