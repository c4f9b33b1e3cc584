#include "id/engine_images.h"

#include <atomic>

#include "common/exceptions.h"

namespace qz::id {

namespace {

std::atomic<const EngineImages*> g_engine_images{nullptr};

const EngineImages& Installed(const char* operation) {
  const EngineImages* images = g_engine_images.load(std::memory_order_acquire);
  if (images == nullptr) {
    throw common::InternalException(
        (std::string(operation) + ": no image implementation is installed").c_str());
  }
  return *images;
}

}  // namespace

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
