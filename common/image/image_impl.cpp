// The image class: data model, layers, clones, lifecycle and accessors.

#include "common/image_impl.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/exceptions.h"
#include "common/image/image_guarded_call.h"
#include "common/image/image_impl_support.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::common {

namespace {

// Layer names are looked up as std::string; a null name is refused the way
// the string constructor refuses it.
std::string LayerKey(const char* name) {
  if (name == nullptr) throw std::logic_error("basic_string: construction from null is not valid");
  return std::string(name);
}

bool HasAnyPointer(const PixImg& img) {
  return img.p_zero_line != nullptr || img.allocation != nullptr;
}

}  // namespace

ImageImpl::ImageImpl() : piximg_{}, attached_value_(0) {}

ImageImpl::ImageImpl(unsigned char* raw_data, int data_length, int width, int height, int stride,
                     int channels)
    : piximg_{}, attached_value_(0) {
  // Sizes are compared in 64 bits: a product that wraps around in int must
  // not let a short buffer through.
  if (static_cast<std::int64_t>(data_length) !=
      static_cast<std::int64_t>(stride) * static_cast<std::int64_t>(height)) {
    throw InvalidArgumentException(
        "Image ctor from data buffer: stride * height should be equal to data_length");
  }
  // A negative stride would make the copy read rows before the buffer, and a
  // zero stride with rows to read would read them from a buffer declared
  // empty: both are refused before anything is touched.
  if (stride < 0 || data_length < 0) {
    throw InvalidArgumentException(
        "Image ctor from data buffer: stride and data_length must not be negative");
  }
  if (stride == 0 && static_cast<std::int64_t>(width) * channels * height > 0) {
    throw InvalidArgumentException(
        "Image ctor from data buffer: stride * height should be equal to data_length");
  }
  PixImg input_piximg{};
  try {
    PIXIMG_CALL(piximg::WrapAlignedBuffer(
        input_piximg, raw_data, width, height, channels, stride));
    PIXIMG_CALL(piximg::FreeImage(piximg_));
    PIXIMG_CALL(piximg::ClonePrototype(piximg_, input_piximg));
    PIXIMG_CALL(piximg::Copy<uint8_t>(piximg_, input_piximg));
  } catch (...) {
    piximg::FreeImage(piximg_);
    throw;
  }
}

ImageImpl::~ImageImpl() { piximg::FreeImage(piximg_); }

// ---- layers ------------------------------------------------------------------------

std::int64_t ImageImpl::GetNumberOfLayers() const {
  return static_cast<std::int64_t>(layers_.size());
}

const Image& ImageImpl::GetLayer(const char* name) const {
  if (!HasLayer(name)) throw InvalidKeyException("Image::GetLayer: layer does not exist");
  return *layers_.find(LayerKey(name))->second;
}

const Image* ImageImpl::GetLayerPtr(const char* name) const {
  if (!HasLayer(name)) throw InvalidKeyException("Image::GetLayerPtr: layer does not exist");
  return layers_.find(LayerKey(name))->second.get();
}

ImageLayersIterator ImageImpl::LayersBegin() const {
  return ImageLayersIterator(layers_.begin(), layers_.end());
}

ImageLayersIterator ImageImpl::LayersEnd() const {
  return ImageLayersIterator(layers_.end(), layers_.end());
}

bool ImageImpl::HasLayer(const char* name) const { return layers_.count(LayerKey(name)) != 0; }

bool ImageImpl::HasLayers() const { return !layers_.empty(); }

void ImageImpl::RemoveLayer(const char* name) { layers_.erase(LayerKey(name)); }

void ImageImpl::RemoveLayers() { layers_.clear(); }

void ImageImpl::SetLayer(const char* name, const Image& image) {
  if (image.HasLayers())
    throw InvalidArgumentException("Image::SetLayer: input Image has its own layers");
  if (HasLayer(name)) throw InvalidKeyException("Image::SetLayer: layer is already exists");
  if (image.GetWidth() != piximg_.width || image.GetHeight() != piximg_.height)
    throw InvalidArgumentException("Image::SetLayer: input Image has different size");
  // The copy is made before the entry, so that a failed copy leaves no empty
  // entry behind.
  std::unique_ptr<Image> copy(image.CloneDeep());
  layers_.emplace(LayerKey(name), std::move(copy));
  ForceMemoryOwner();
}

void ImageImpl::SetLayerWithOwnership(const char* name, Image* image) {
  if (image == nullptr)
    throw InvalidArgumentException("Image::SetLayerWithOwnership: input Image is null");
  if (image->HasLayers())
    throw InvalidArgumentException("Image::SetLayerWithOwnership: input Image has its own layers");
  if (HasLayer(name))
    throw InvalidKeyException("Image::SetLayerWithOwnership: layer is already exists");
  const Size size = image->GetSize();
  if (size.width != piximg_.width || size.height != piximg_.height)
    throw InvalidArgumentException("Image::SetLayerWithOwnership: input Image has different size");
  std::string key = LayerKey(name);
  std::unique_ptr<Image> owned(image);
  try {
    layers_.emplace(std::move(key), std::move(owned));
  } catch (...) {
    // Refused before the map took it: the caller still owns the image.
    owned.release();
    throw;
  }
  ForceMemoryOwner();
}

// ---- clones and lifecycle --------------------------------------------------------------

Image* ImageImpl::CloneDeep() const { return CloneDeepImpl(); }

ImageImpl* ImageImpl::CloneDeepImpl() const {
  if (!HasAnyPointer(piximg_)) return new ImageImpl();
  IsAllocated();
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::ClonePrototype(ret->piximg_, piximg_));
  PIXIMG_CALL(piximg::Copy<uint8_t>(ret->piximg_, piximg_));
  for (const auto& [name, layer] : layers_)
    image_support::AttachLayer(*ret, name, layer->CloneDeep());
  ret->attached_bytes_ = attached_bytes_;
  ret->attached_value_ = attached_value_;
  return ret.release();
}

Image* ImageImpl::CloneShallow() const { return CloneShallowImpl(); }

ImageImpl* ImageImpl::CloneShallowImpl() const {
  if (!HasAnyPointer(piximg_)) return new ImageImpl();
  IsAllocated();
  std::unique_ptr<ImageImpl> ret(new ImageImpl());
  PIXIMG_CALL(piximg::GetRegion(
      ret->piximg_, piximg_, 0, 0, piximg_.width, piximg_.height));
  for (const auto& [name, layer] : layers_)
    image_support::AttachLayer(*ret, name, layer->CloneShallow());
  ret->attached_bytes_ = attached_bytes_;
  ret->attached_value_ = attached_value_;
  return ret.release();
}

void ImageImpl::Clear() {
  piximg::FreeImage(piximg_);
  piximg_ = PixImg{};
  attached_bytes_.clear();
  attached_value_ = 0;
  RemoveLayers();
}

int ImageImpl::IsAllocated() const {
  const int state = piximg::AssureImageIsAllocated<CT_INFO>(piximg_);
  if (state < 0) throw InternalException("Image::IsAllocated: Error cheching image allocation");
  return state;
}

// ---- accessors -----------------------------------------------------------------------------

int ImageImpl::GetRequiredBufferLength() const {
  if (HasLayers())
    throw NotSupportedException("Image::GetRequiredBufferLength: not supported when Image has layers");
  const std::int64_t length =
      static_cast<std::int64_t>(piximg_.height) * static_cast<std::int64_t>(piximg_.stride);
  // Records never hold more than the 32-bit range; anything else is a broken
  // record, not a length to hand out.
  if (length < std::numeric_limits<int>::min() || length > std::numeric_limits<int>::max())
    throw InternalException("Image::IsAllocated: Error cheching image allocation");
  return static_cast<int>(length);
}

int ImageImpl::GetWidth() const { return piximg_.width; }

int ImageImpl::GetHeight() const { return piximg_.height; }

Size ImageImpl::GetSize() const { return Size(piximg_.width, piximg_.height); }

int ImageImpl::GetStride() const {
  if (HasLayers()) throw NotSupportedException("Image::GetStride: not supported when Image has layers");
  return piximg_.stride;
}

int ImageImpl::GetChannels() const {
  if (HasLayers())
    throw NotSupportedException("Image::GetChannels: not supported when Image has layers");
  return piximg_.channels;
}

unsigned char* ImageImpl::GetUnsafeBufferPtr() const {
  if (HasLayers())
    throw NotSupportedException("Image::GetUnsafeBufferPtr: not supported when Image has layers");
  return piximg_.p_zero_line;
}

bool ImageImpl::IsMemoryOwner() const { return piximg_.is_owner != 0; }

// ---- creation functions --------------------------------------------------------------------

Image* CreateEmptyImage() { return new ImageImpl(); }

Image* CreateImageFromBuffer(unsigned char* raw_data, int data_length, int width, int height,
                             int stride, int channels) {
  return new ImageImpl(raw_data, data_length, width, height, stride, channels);
}

}  // namespace qz::common
