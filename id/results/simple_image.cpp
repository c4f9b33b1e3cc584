#include <stdexcept>
#include <utility>

#include "id/recognition_result.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace tolvex_internal {

namespace {

bool HasPixels(const PixImg& image) {
  return image.p_zero_line != nullptr || image.allocation != nullptr;
}

// A new owning record with the format and pixels of `source`.
PixImg DeepCopy(const PixImg& source, const char* clone_error) {
  PixImg copy{};
  if (!HasPixels(source)) {
    copy = source;
    copy.p_zero_line = nullptr;
    copy.allocation = nullptr;
    copy.is_owner = 0;
    return copy;
  }
  if (piximg::ClonePrototype(copy, source) < 0) throw std::runtime_error(clone_error);
  if (piximg::Copy<std::uint8_t>(copy, source) < 0) {
    piximg::FreeImage(copy);
    throw std::runtime_error("Failed to copy SimpleImage contents");
  }
  return copy;
}

}  // namespace

SimpleImage::SimpleImage() : image_{} {}

SimpleImage::SimpleImage(const PixImg& source)
    : image_(DeepCopy(source, "Failed to create SimpleImage from SimpleImage")) {}

SimpleImage::SimpleImage(const SimpleImage& other)
    : image_(DeepCopy(other.image_, "Failed to create SimpleImage from SimpleImage")) {}

SimpleImage::SimpleImage(SimpleImage&& other) noexcept : image_(other.image_) {
  other.image_ = PixImg{};
}

SimpleImage& SimpleImage::operator=(const SimpleImage& other) {
  if (this != &other) {
    // The copy is made before the old pixels go, so a failed copy leaves the
    // image as it was.
    PixImg copy = DeepCopy(other.image_, "Failed to clone SimpleImage for reassign");
    piximg::FreeImage(image_);
    image_ = copy;
  }
  return *this;
}

SimpleImage& SimpleImage::operator=(SimpleImage&& other) noexcept {
  if (this != &other) {
    piximg::FreeImage(image_);
    image_ = other.image_;
    other.image_ = PixImg{};
  }
  return *this;
}

SimpleImage::~SimpleImage() { piximg::FreeImage(image_); }

}  // namespace tolvex_internal
