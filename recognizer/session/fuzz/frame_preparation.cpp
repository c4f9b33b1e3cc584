// The frame's colour layer from caller input: the bytes give the frame's
// width, height and channel count, the region of interest, the value of the
// option "rgbPixelFormat" and the pixels. Every refusal is an exception,
// never a crash, an overread or a hang.
//
// Layout: width, height (one byte each, 0-63), channels (one byte, 0-7), roi
// x, y, width, height (one signed byte each, -128..127), the format length
// (one byte; 255: no option), the format, then pixels (zero-padded).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "recognizer/session/frame_preparation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const int width = data[0] % 64, height = data[1] % 64, channels = data[2] % 8;
  const MinRect roi{static_cast<std::int8_t>(data[3]), static_cast<std::int8_t>(data[4]),
                    static_cast<std::int8_t>(data[5]), static_cast<std::int8_t>(data[6])};
  std::size_t at = 8;
  tolvex_internal::SessionOptions options;
  if (data[7] != 255) {
    const std::size_t length = std::min<std::size_t>(data[7], size - at);
    options["rgbPixelFormat"] = std::string(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  if (width == 0 || height == 0 || channels == 0) return 0;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels, 0);
  for (std::size_t i = 0; i < pixels.size() && at + i < size; ++i) pixels[i] = data[at + i];
  PixImg frame{};
  if (piximg::WrapAlignedBuffer(frame, pixels.data(), width, height, channels, width * channels) < 0) return 0;
  try {
    auto overlays = qz::utils::ImageOverlaysContainer::Create();
    qz::utils::GuardedPixImgList images;
    tolvex_internal::PrepareSnapshotRgbImage(options, overlays, frame, roi, images);
    const PixImg& layer = overlays->GetLeadOverlayRef();
    std::uint32_t sum = 0;
    for (int y = 0; y < layer.height; ++y) {
      const std::uint8_t* row = piximg::GetLine(layer, y);
      for (int x = 0; x < layer.width * layer.channels; ++x) sum += row[x];
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
  } catch (const std::exception&) {
  }
  return 0;
}
