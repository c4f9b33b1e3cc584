#pragma once
// Pixel formats of the camera library's images, with their sample layout and
// names. Lookups of a value outside the tables throw std::out_of_range
// ("map::at").

#include <cstdint>
#include <string>

namespace Ostrel {

// The Bayer names give the colours of the pixels at columns 1 and 2 of row 1:
// BayerBG8 has blue at (1, 1), green at (2, 1) and red at (0, 0).
enum class PixelFormat : uint32_t {
  Invalid = 0,
  Gray8 = 1,
  BayerBG8 = 2,
  BayerGB8 = 3,
  BayerGR8 = 4,
  BayerRG8 = 5,
  RGB8 = 6,   // red, green, blue
  Gray16 = 7, // little-endian samples
  YCrCb = 8,
  JPEG = 9,   // compressed file bytes; the size is given explicitly
  Dual8 = 10, // two 8-bit channels; has no name
};

struct ImageFormatDesc {
  uint32_t bitsPerSample = 0;
  uint32_t channels = 0;
  uint32_t reserved = 0;  // 0xDEADBEEF, 0 for Invalid and JPEG; never read
};

const ImageFormatDesc& getImageFormatDesc(PixelFormat format);
const std::string& GetPixelFormatName(PixelFormat format);

}  // namespace Ostrel
