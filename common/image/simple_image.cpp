#include "common/simple_image.h"

#include <cstdint>
#include <stdexcept>

#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::utils {

namespace {

bool Holds(const PixImg& image) { return image.p_zero_line != nullptr || image.allocation != nullptr; }

// A new owning record with the format and pixels of `source`; a source
// without pixels gives its header, owning nothing.
PixImg DeepCopy(const PixImg& source, const char* clone_error, const char* copy_error) {
  PixImg copy{};
  if (!Holds(source)) {
    copy = source;
    copy.p_zero_line = nullptr;
    copy.allocation = nullptr;
    copy.is_owner = 0;
    return copy;
  }
  if (piximg::ClonePrototype(copy, source) < 0) throw std::runtime_error(clone_error);
  if (piximg::Copy<std::uint8_t>(copy, source) < 0) {
    piximg::FreeImage(copy);
    throw std::runtime_error(copy_error);
  }
  return copy;
}

}  // namespace

SimpleImage::SimpleImage() : image_{} {}

SimpleImage::SimpleImage(const PixImg& source)
    : image_(DeepCopy(source, "Failed to create SimpleImage from PixImg ref",
                      "Failed to initialize SimpleImage from PixImg ref")) {}

SimpleImage::SimpleImage(const SimpleImage& other)
    : image_(DeepCopy(other.image_, "Failed to create SimpleImage from SimpleImage",
                      "Failed to copy SimpleImage contents")) {}

SimpleImage::SimpleImage(SimpleImage&& other) noexcept : image_(other.image_) { other.image_ = PixImg{}; }

SimpleImage& SimpleImage::operator=(const SimpleImage& other) {
  if (this == &other) return *this;
  PixImg copy = DeepCopy(other.image_, "Failed to clone SimpleImage for reassign",
                         "Failed to copy SimpleImage contents");
  if (piximg::FreeImage(image_) < 0) {
    piximg::FreeImage(copy);
    throw std::runtime_error("Failed to free SimpleImage for reassign");
  }
  image_ = copy;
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

}  // namespace qz::utils
