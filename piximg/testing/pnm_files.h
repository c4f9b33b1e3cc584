#pragma once
// Binary PGM (P5) and PPM (P6) files of 8-bit samples, the format the
// reference tools (Pillow, ImageMagick) write fixtures in.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "piximg/pix_img.h"

namespace piximg_test {

struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> bytes;
  // A TYP_UINT8 view of the pixels (rows back to back).
  PixImg View() {
    PixImg img{};
    img.scalar_type = TYP_UINT8;
    img.width = width;
    img.height = height;
    img.channels = channels;
    img.stride = width * channels;
    img.p_zero_line = bytes.data();
    return img;
  }
};

// The file's pixels; an empty Pnm (channels 0) when it cannot be read or is
// not a P5/P6 file of maximum value 255.
inline Pnm ReadPnm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Pnm p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
  if (p.channels == 0 || maxval != 255) return Pnm{};
  p.bytes.resize(static_cast<std::size_t>(p.width) * p.height * p.channels);
  in.read(reinterpret_cast<char*>(p.bytes.data()), static_cast<std::streamsize>(p.bytes.size()));
  if (!in) return Pnm{};
  return p;
}

}  // namespace piximg_test
