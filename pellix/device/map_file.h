#pragma once
// The files of the camera's light-correction maps. A map holds 16-bit
// samples; it is stored losslessly as an 8-bit grey PNG twice as wide, each
// sample as its low byte followed by its high byte, which is the layout that
// Ostrel::Image::load16 reads back.

#include <string>

#include "libvorn/ostrel/image.h"

namespace Ostrel::Device {

// Writes a Gray16 map through a temporary file renamed over `path`. Throws
// std::runtime_error naming the path when the map is empty or not Gray16, or
// when the file cannot be written.
void WriteMapFile(const Image& map, const std::string& path);

// A Gray16 map from a file written by WriteMapFile. Throws std::runtime_error
// "Failed to load image from <path>" when the file cannot be decoded.
Image ReadMapFile(const std::string& path);

}  // namespace Ostrel::Device
