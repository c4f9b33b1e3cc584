#pragma once
// Small pieces the image implementation's source files share. Not part of the
// public interface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/image.h"
#include "piximg/pix_img.h"

namespace qz::common::image_support {

// One pixel of `channels` samples all equal to `value`. Constant pixels are
// built to the image's own channel count, so that fills and warps never read
// past them, whatever the number of channels.
inline std::vector<std::uint8_t> SolidPixel(int channels, std::uint8_t value) {
  return std::vector<std::uint8_t>(channels > 0 ? static_cast<std::size_t>(channels) : 1u, value);
}

// Stores `layer` (a new image the caller made) under `name` in `target`; when
// the store is refused the layer is deleted and the exception passes on.
inline void AttachLayer(Image& target, const std::string& name, Image* layer) {
  std::unique_ptr<Image> owned(layer);
  target.SetLayerWithOwnership(name.c_str(), owned.get());
  owned.release();
}

}  // namespace qz::common::image_support
