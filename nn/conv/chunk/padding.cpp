// Padding of an interleaved image: side pads first, then whole pad rows, so
// that a wrapped or mirrored pad row carries the side pads of the row it
// copies while a constant pad row is constant across its whole length.

#include <algorithm>
#include <cstring>

#include "nn/conv/patch_convolution.h"

namespace nnalgebra {

template <typename T>
void PadInterleavedImage(const T* src, T* dst, std::int64_t height, std::int64_t width, std::int64_t channels,
                         std::int64_t padX, std::int64_t padY, std::int32_t bordersX, std::int32_t bordersY,
                         T fill) {
  const std::int64_t rowLength = (width + 2 * padX) * channels;
  const std::size_t pixelBytes = static_cast<std::size_t>(channels) * sizeof(T);
  const auto padded = [&](std::int64_t y) { return dst + (y + padY) * rowLength; };
  for (std::int64_t y = 0; y < height; ++y) {
    T* row = padded(y);
    if (width > 0) std::memcpy(row + padX * channels, src + y * width * channels, pixelBytes * width);
    if (padX == 0) continue;
    // Pixel x of the input row sits at row + (x + padX) * channels.
    const auto pixel = [&](std::int64_t x) { return row + (x + padX) * channels; };
    for (std::int64_t x = -padX; x < 0; ++x) {
      if (bordersX == kBorderWrap) {
        std::memcpy(pixel(x), pixel(x + width), pixelBytes);
      } else if (bordersX == kBorderMirror) {
        std::memcpy(pixel(x), pixel(-x), pixelBytes);
      } else {
        std::fill_n(pixel(x), channels, fill);
      }
    }
    for (std::int64_t x = width; x < width + padX; ++x) {
      if (bordersX == kBorderWrap) {
        std::memcpy(pixel(x), pixel(x - width), pixelBytes);
      } else if (bordersX == kBorderMirror) {
        std::memcpy(pixel(x), pixel(2 * (width - 1) - x), pixelBytes);
      } else {
        std::fill_n(pixel(x), channels, fill);
      }
    }
  }
  if (padY == 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(rowLength) * sizeof(T);
  const auto padRow = [&](std::int64_t y) {
    if (bordersY == kBorderWrap) {
      std::memcpy(padded(y), padded(y < 0 ? y + height : y - height), rowBytes);
    } else if (bordersY == kBorderMirror) {
      std::memcpy(padded(y), padded(y < 0 ? -y : 2 * (height - 1) - y), rowBytes);
    } else {
      std::fill_n(padded(y), rowLength, fill);
    }
  };
  for (std::int64_t y = -padY; y < 0; ++y) padRow(y);
  for (std::int64_t y = height; y < height + padY; ++y) padRow(y);
}

template void PadInterleavedImage<float>(const float*, float*, std::int64_t, std::int64_t, std::int64_t,
                                         std::int64_t, std::int64_t, std::int32_t, std::int32_t, float);
template void PadInterleavedImage<std::uint8_t>(const std::uint8_t*, std::uint8_t*, std::int64_t, std::int64_t,
                                                std::int64_t, std::int64_t, std::int64_t, std::int32_t,
                                                std::int32_t, std::uint8_t);
template void PadInterleavedImage<std::int8_t>(const std::int8_t*, std::int8_t*, std::int64_t, std::int64_t,
                                               std::int64_t, std::int64_t, std::int64_t, std::int32_t, std::int32_t,
                                               std::int8_t);

}  // namespace nnalgebra
