// Output of the image class: raw rows into a caller's buffer, image files,
// Base64 text of a JPEG rendering, the JSON image object, and the copy that
// makes a borrowing image own its pixels.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "common/exceptions.h"
#include "common/image/image_guarded_call.h"
#include "common/image_impl.h"
#include "common/json_emitter.h"
#include "common/serializer.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/image_file_io.h"
#include "piximgio/output_stream.h"

namespace qz::common {

namespace {

constexpr int kJpegFormat = piximgio::ENC_JPEG;
constexpr int kPngFormat = piximgio::ENC_PNG;

const char* ScalarTypeName(int type) {
  static const char* const kNames[12] = {
      "TYP_UINT1", "TYP_UINT8", "TYP_UINT16", "TYP_UINT32", "TYP_UINT64", "TYP_INT8",
      "TYP_INT16", "TYP_INT32", "TYP_INT64",  "TYP_REAL16", "TYP_REAL32", "TYP_REAL64",
  };
  return type >= 0 && type < 12 ? kNames[type] : nullptr;
}

// The encoder's output in one block that is given, up front, room for the
// usual compressed size of the image: a sink that starts small moves every
// byte again each time it doubles, and the pages of each new block are
// touched afresh. Room beyond the output is only reserved, never written.
class EncodedBytes : public qz::image_io::OutputStreamInterface {
 public:
  explicit EncodedBytes(const PixImg& image) {
    // An eighth of the pixel bytes holds a quality-90 JPEG of a scanned page
    // with room to spare; larger outputs grow the usual way.
    constexpr std::int64_t kMaxReserve = std::int64_t{64} << 20;
    const std::int64_t row =
        std::int64_t{image.width > 0 ? image.width : 0} * (image.channels > 0 ? image.channels : 0);
    const std::int64_t rows = image.height > 0 ? image.height : 0;
    std::int64_t reserve = kMaxReserve;
    if (row == 0 || rows <= kMaxReserve * 8 / row)
      reserve = std::min(row * rows / 8 + 4096, kMaxReserve);
    try {
      bytes_.reserve(static_cast<std::size_t>(reserve));
    } catch (const std::bad_alloc&) {
      // Only a head start: without it the block grows as the bytes come, and
      // exhausted memory then fails the encoding as before.
    }
  }
  int Write(const void* data, int length) override {
    if (length == 0) return 0;
    if (length < 0 || data == nullptr) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return 0;
  }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

bool EncodeJpeg(const PixImg& image, EncodedBytes& stream) {
  return piximgio::EncodeToStream(&image, static_cast<piximgio::EncodeFormat>(kJpegFormat), &stream) == 0;
}

// The encoder's rendering of `image` as Base64 text; the encoder's code when
// it refuses (0 on success).
int EncodeImageBase64(const PixImg& image, int format, std::string& text) {
  EncodedBytes stream(image);
  const int code =
      piximgio::EncodeToStream(&image, static_cast<piximgio::EncodeFormat>(format), &stream);
  if (code != 0) return code;
  text = EncodeBase64(stream.Data(), stream.Size());
  return 0;
}

// Writes the keys of the JSON image object for `image` into the open object.
void WriteImageObject(qz::yajl::Emitter& emitter, const PixImg& image, bool with_data) {
  emitter.Field("obj", "Image");
  const char* type_name = ScalarTypeName(image.scalar_type);
  if (type_name == nullptr) throw InternalException("Image::Serialize: Unexpected scalar type");
  emitter.Field("scalar_type", type_name);
  emitter.Field("height", image.height);
  emitter.Field("width", image.width);
  emitter.Field("channels", image.channels);
  if (with_data) {
    std::string text;
    if (EncodeImageBase64(image, kPngFormat, text) != 0)
      throw InternalException("Image::GetBase64String (internal): can't Encode Image");
    emitter.Field("data", text);
  }
}

}  // namespace

int ImageImpl::CopyToBuffer(unsigned char* buffer, int buffer_length) const {
  if (HasLayers())
    throw NotSupportedException("Image::CopyToBuffer: not supported when Image has layers");
  const int required = GetRequiredBufferLength();
  if (buffer_length < required)
    throw InvalidArgumentException("Image::CopyToBuffer: buffer_length is not large enough");
  if (buffer == nullptr) throw InvalidArgumentException("Image::CopyToBuffer: buffer is null");
  if (IsAllocated() != 0) throw InvalidStateException("Image::CopyToBuffer: Image is not allocated");
  // A bottom-up record would have its rows written before the buffer's start.
  if (piximg_.stride < 0)
    throw NotSupportedException("Image::CopyToBuffer: bottom-up images are not supported");
  PixImg out_piximg{};
  PIXIMG_CALL(piximg::WrapAlignedBuffer(out_piximg, buffer, piximg_.width, piximg_.height, piximg_.channels, piximg_.stride));
  PIXIMG_CALL(piximg::Copy<uint8_t>(out_piximg, piximg_));
  return GetRequiredBufferLength();
}

void ImageImpl::Save(const char* image_filename) const {
  if (HasLayers()) throw NotSupportedException("Image::Save: not supported when Image has layers");
  if (IsAllocated() != 0) throw InvalidStateException("Image::Save: Image is not allocated");
  CORE_CALL(SaveMinImage(image_filename, &piximg_));
}

int ImageImpl::GetRequiredBase64BufferLength() const {
  if (HasLayers()) {
    throw NotSupportedException(
        "Image::GetRequiredBase64BufferLength: not supported when Image has layers");
  }
  // Only the JPEG is made: the length of its Base64 text follows from its size.
  EncodedBytes stream(piximg_);
  if (!EncodeJpeg(piximg_, stream)) {
    throw InvalidArgumentException(
        "Image::GetRequiredBase64BufferLength: can't Encode Image to JPEG");
  }
  const std::size_t length = Base64Length(stream.Size());
  if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw NotSupportedException(
        "Image::GetRequiredBase64BufferLength: can't Encode Image to JPEG");
  }
  return static_cast<int>(length);
}

int ImageImpl::CopyBase64ToBuffer(char* out_buffer, int buffer_length) {
  if (HasLayers())
    throw NotSupportedException("Image::CopyBase64ToBuffer: not supported when Image has layers");
  if (out_buffer == nullptr)
    throw InvalidArgumentException("Image::CopyBase64ToBuffer: out_buffer is null");
  EncodedBytes stream(piximg_);
  if (!EncodeJpeg(piximg_, stream))
    throw InvalidArgumentException("Image::CopyBase64ToBuffer: can't Encode Image to JPEG");
  const std::size_t length = Base64Length(stream.Size());
  if (buffer_length < 0 || static_cast<std::size_t>(buffer_length) < length)
    throw InvalidArgumentException("Image::CopyBase64ToBuffer: buffer_length is not large enough");
  EncodeBase64To(stream.Data(), stream.Size(), out_buffer);
  return static_cast<int>(length);
}

std::string ImageImpl::GetBase64StringInternal(int format) const {
  std::string text;
  if (EncodeImageBase64(piximg_, format, text) != 0)
    throw InternalException("Image::GetBase64String (internal): can't Encode Image");
  return text;
}

OwnedString ImageImpl::GetBase64String() const {
  // The Base64 text is written straight into the returned string.
  EncodedBytes stream(piximg_);
  if (!EncodeJpeg(piximg_, stream))
    throw InternalException("Image::GetBase64String (internal): can't Encode Image");
  return OwnedString(Base64Length(stream.Size()),
                     [&stream](char* out) { EncodeBase64To(stream.Data(), stream.Size(), out); });
}

void ImageImpl::ForceMemoryOwner() {
  if (IsAllocated() != 0) return;
  if (IsMemoryOwner()) return;
  piximg::ImageGuard copy_guard;
  PixImg& copy_image = copy_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(copy_image, piximg_));
  PIXIMG_CALL(piximg::Copy<uint8_t>(copy_image, piximg_));
  std::swap(copy_image, piximg_);
  for (auto& [name, layer] : layers_) layer->ForceMemoryOwner();
}

void ImageImpl::Serialize(Serializer& serializer) {
  auto* impl = dynamic_cast<SerializerImplBase*>(&serializer);
  if (impl == nullptr)
    throw InvalidArgumentException("Image::Serialize: Failed to cast internal representation of Serializer");
  qz::yajl::Emitter& emitter = impl->GetEmitter();
  qz::yajl::Emitter::ScopedObject object(emitter);
  if (impl->IsExcluded("Image")) return;
  if (!HasLayers()) {
    WriteImageObject(emitter, piximg_, true);
    return;
  }
  emitter.Key("default");
  {
    qz::yajl::Emitter::ScopedObject nested(emitter);
    WriteImageObject(emitter, piximg_, true);
  }
  for (const auto& [name, layer] : layers_) {
    emitter.Key(name);
    qz::yajl::Emitter::ScopedObject nested(emitter);
    if (const auto* own = dynamic_cast<const ImageImpl*>(layer.get())) {
      WriteImageObject(emitter, own->piximg_, false);
    } else {
      // A layer of another implementation is known only through the public
      // interface, which speaks 8-bit samples.
      PixImg shape{};
      shape.scalar_type = TYP_UINT8;
      shape.width = layer->GetWidth();
      shape.height = layer->GetHeight();
      shape.channels = layer->GetChannels();
      WriteImageObject(emitter, shape, false);
    }
  }
}

std::string EncodeBase64Jpeg(const Image& image) {
  if (image.HasLayers()) {
    throw NotSupportedException(
        "Image::GetRequiredBase64BufferLength: not supported when Image has layers");
  }
  if (const auto* impl = dynamic_cast<const ImageImpl*>(&image)) {
    try {
      return impl->GetBase64StringInternal(0);
    } catch (const BaseException&) {
      throw InvalidArgumentException("Image::GetRequiredBase64BufferLength: can't Encode Image to JPEG");
    }
  }
  // Another implementation: its length, then its copy.
  Image& writable = const_cast<Image&>(image);
  const int length = image.GetRequiredBase64BufferLength();
  std::string text(static_cast<std::size_t>(length), '\0');
  writable.CopyBase64ToBuffer(text.data(), length);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace qz::common
