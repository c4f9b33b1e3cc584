#pragma once
// The few stb routines the image library uses. stb is compiled into one file
// with static linkage, so that its names never meet another copy of stb in a
// program that links this library.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace Ostrel::stb {

// Decodes an image file to one 8-bit channel; null when it cannot. The
// pixels are released with std::free.
uint8_t* LoadGray8(FILE* file, int* width, int* height);

// A BMP file's bytes for `components` bytes per pixel; empty when it fails.
std::vector<uint8_t> EncodeBmp(const void* pixels, int width, int height, int components);

// A PNG file's bytes; empty when encoding fails.
std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, int components, int stride);

// One-channel 16-bit resampling: clamped edges, cubic B-spline, linear
// colour space. False when stb refuses.
bool ResizeGray16(const uint16_t* in, int in_width, int in_height, uint16_t* out, int out_width, int out_height);

}  // namespace Ostrel::stb
