#include "id/engine/engine_images.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/image_impl.h"

namespace qz::id {

namespace {

// The engine's own images: qz::common::ImageImpl.
class ImageImplEngineImages : public EngineImages {
 public:
  const PixImg& GetPixels(const common::Image& image) const override {
    return *dynamic_cast<const common::ImageImpl&>(image).GetPixImgImpl();
  }
  common::Image* CreateEmpty() const override { return common::CreateEmptyImage(); }
  common::Image* CreateFromPixels(const PixImg& pixels) const override {
    if (pixels.p_zero_line == nullptr || pixels.width <= 0 || pixels.height <= 0 ||
        pixels.scalar_type != TYP_UINT8)
      return common::CreateEmptyImage();
    // The buffer constructor takes rows running downwards: gather them first,
    // so that bottom-up records come out upright.
    const std::size_t row = static_cast<std::size_t>(pixels.width) * pixels.channels;
    std::vector<unsigned char> rows(row * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y)
      std::memcpy(rows.data() + row * y, RowPtr(pixels, y), row);
    return common::CreateImageFromBuffer(rows.data(), static_cast<int>(rows.size()),
                                         pixels.width, pixels.height, static_cast<int>(row),
                                         pixels.channels);
  }
};

const ImageImplEngineImages kImageImplImages;

std::atomic<const EngineImages*> g_engine_images{&kImageImplImages};

const EngineImages& Installed(const char* operation) {
  const EngineImages* images = g_engine_images.load(std::memory_order_acquire);
  if (images == nullptr) {
    throw common::InternalException(
        (std::string(operation) + ": no image implementation is installed").c_str());
  }
  return *images;
}

}  // namespace

const EngineImages& DefaultEngineImages() { return kImageImplImages; }

void SetEngineImages(const EngineImages* images) {
  g_engine_images.store(images, std::memory_order_release);
}

const PixImg& GetEngineImagePixels(const common::Image& image) {
  return Installed("GetEngineImagePixels").GetPixels(image);
}

std::unique_ptr<common::Image> NewEmptyImage() {
  return std::unique_ptr<common::Image>(Installed("NewEmptyImage").CreateEmpty());
}

std::unique_ptr<common::Image> NewImageFromPixels(const PixImg& pixels) {
  return std::unique_ptr<common::Image>(Installed("NewImageFromPixels").CreateFromPixels(pixels));
}

}  // namespace qz::id
