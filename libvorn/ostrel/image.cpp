#include "libvorn/ostrel/image.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Ostrel {
namespace {

constexpr size_t kMaxSide = 65535;

void* Allocate(size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void RequireBytes(const Image& other, size_t bytes, const char* operation) {
  if (bytes != 0 && (other.size() < bytes || other.data() == nullptr))
    throw std::invalid_argument(std::string("Ostrel::Image::") + operation + ": the other image is smaller");
}

}  // namespace

Image::Image() : block_(std::make_shared<shared_data>()) {}

Image::Image(size_t width, size_t height, PixelFormat format) : Image() {
  Assign(width, height, format, nullptr, nullptr, 0, true);
}

Image::Image(size_t width, size_t height, PixelFormat format, void* data) : Image() {
  Assign(width, height, format, data, nullptr, 0, true);
}

Image::Image(size_t width, size_t height, PixelFormat format, void* data, Deleter deleter, size_t size) : Image() {
  Assign(width, height, format, data, std::move(deleter), size, true);
}

size_t Image::computedSize(size_t width, size_t height, PixelFormat format) {
  const ImageFormatDesc& desc = getImageFormatDesc(format);
  const uint64_t row = uint64_t{width} * desc.bitsPerSample * desc.channels / 8;
  return static_cast<size_t>(row * height);
}

void Image::Assign(size_t width, size_t height, PixelFormat format, void* data, Deleter deleter, size_t size,
                   bool allocate_when_null) {
  if (width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("Ostrel::Image: width and height are limited to 65535");
  const size_t computed = computedSize(width, height, format);
  shared_data& b = *block_;
  b.format = format;
  b.width = static_cast<uint16_t>(width);
  b.height = static_cast<uint16_t>(height);
  b.size = size != 0 ? size : computed;
  if (data != nullptr) {
    b.data = static_cast<uint8_t*>(data);
    b.deleter = std::move(deleter);
  } else if (allocate_when_null && b.size != 0) {
    b.data = static_cast<uint8_t*>(Allocate(b.size));
    b.deleter = [](void* p) { std::free(p); };
  }
}

size_t Image::lineSize() const {
  const ImageFormatDesc& desc = getImageFormatDesc(format());
  return static_cast<size_t>(uint64_t{width()} * desc.bitsPerSample * desc.channels / 8);
}

void Image::copyFrom(const void* src) {
  if (size() != 0 && src != nullptr && data() != nullptr) std::memcpy(data(), src, size());
}

void Image::fill(uint8_t value) {
  if (size() != 0 && data() != nullptr) std::memset(data(), value, size());
}

uint64_t Image::area() const {
  uint64_t count = 0;
  const uint8_t* p = data();
  if (p == nullptr) return 0;
  for (size_t i = 0; i < size(); ++i) count += p[i] != 0;
  return count;
}

float Image::average() const {
  if (width() == 0 || height() == 0) return 0.0f;
  uint64_t sum = 0;
  const uint8_t* p = data();
  if (p != nullptr)
    for (size_t i = 0; i < size(); ++i) sum += p[i];
  return static_cast<float>(sum) / static_cast<float>(width()) / static_cast<float>(height());
}

bool Image::isBayer8() const {
  const PixelFormat f = format();
  return f == PixelFormat::BayerBG8 || f == PixelFormat::BayerGB8 || f == PixelFormat::BayerGR8 ||
         f == PixelFormat::BayerRG8;
}

Image Image::SameShape(size_t* bytes) const {
  Image result(width(), height(), format());
  // A block built with an explicit size may differ from the computed one:
  // only the bytes both hold are visited, the rest of the result is zero.
  *bytes = data() == nullptr ? 0 : (size() < result.size() ? size() : result.size());
  if (*bytes < result.size()) std::memset(result.data() + *bytes, 0, result.size() - *bytes);
  return result;
}

Image Image::threshold(Fractional f) const {
  if (f.denominator == 0) throw std::invalid_argument("Ostrel::Image::threshold: zero denominator");
  const uint8_t level = static_cast<uint8_t>(f.numerator * 255u / f.denominator);
  size_t n = 0;
  Image result = SameShape(&n);
  const uint8_t* s = data();
  uint8_t* d = result.data();
  for (size_t i = 0; i < n; ++i) d[i] = s[i] > level ? 255 : 0;
  return result;
}

Image Image::subtract(Image other) const {
  size_t n = 0;
  Image result = SameShape(&n);
  RequireBytes(other, n, "subtract");
  const uint8_t *a = data(), *b = other.data();
  uint8_t* d = result.data();
  for (size_t i = 0; i < n; ++i) d[i] = a[i] > b[i] ? static_cast<uint8_t>(a[i] - b[i]) : 0;
  return result;
}

Image Image::xor_with(Image other) const {
  size_t n = 0;
  Image result = SameShape(&n);
  RequireBytes(other, n, "xor_with");
  const uint8_t *a = data(), *b = other.data();
  uint8_t* d = result.data();
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  return result;
}

Image Image::and_with(Image other) const {
  size_t n = 0;
  Image result = SameShape(&n);
  RequireBytes(other, n, "and_with");
  const uint8_t *a = data(), *b = other.data();
  uint8_t* d = result.data();
  for (size_t i = 0; i < n; ++i) d[i] = b[i] != 0 ? a[i] : 0;
  return result;
}

Image Image::deepCopy() const {
  Image copy(width(), height(), format(), nullptr, nullptr, size());
  const size_t n = size() < copy.size() ? size() : copy.size();
  if (n != 0 && data() != nullptr) std::memcpy(copy.data(), data(), n);
  copy.block_->ppm = block_->ppm;
  copy.block_->tag = block_->tag;
  return copy;
}

}  // namespace Ostrel
