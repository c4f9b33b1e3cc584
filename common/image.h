#pragma once
// The one image type that crosses the engine's interfaces. Frames enter the
// recognition engine as images, sessions hand them to components and results
// carry them back out. Only the interface lives here; the engine's own
// implementation keeps its pixels in an image-core record.
//
// Every operation that returns a new Image* gives it to the caller, who
// deletes it. Images are deleted through the virtual destructor.

#include <cstdint>
#include <string>

#include "common/iterators.h"
#include "common/owned_string.h"
#include "common/quadrangle.h"
#include "common/rectangle.h"
#include "common/size.h"

namespace qz::common {

class Serializer;

class Image {
 public:
  virtual ~Image() = default;

  // ---- named layers: further images of the same size (other light) ---------
  virtual std::int64_t GetNumberOfLayers() const = 0;
  virtual const Image& GetLayer(const char* name) const = 0;
  virtual const Image* GetLayerPtr(const char* name) const = 0;
  virtual ImageLayersIterator LayersBegin() const = 0;
  virtual ImageLayersIterator LayersEnd() const = 0;
  virtual bool HasLayer(const char* name) const = 0;
  virtual bool HasLayers() const = 0;
  virtual void RemoveLayer(const char* name) = 0;
  virtual void RemoveLayers() = 0;
  // Stores a deep copy of `image` under `name`.
  virtual void SetLayer(const char* name, const Image& image) = 0;
  // Stores `image` itself and takes ownership; when the call fails the caller
  // still owns it.
  virtual void SetLayerWithOwnership(const char* name, Image* image) = 0;

  // ---- clones and lifecycle -------------------------------------------------
  virtual Image* CloneDeep() const = 0;
  virtual Image* CloneShallow() const = 0;
  virtual void Clear() = 0;

  // ---- output -----------------------------------------------------------------
  virtual int GetRequiredBufferLength() const = 0;
  virtual int CopyToBuffer(unsigned char* buffer, int buffer_length) const = 0;
  virtual void Save(const char* image_filename) const = 0;
  virtual int GetRequiredBase64BufferLength() const = 0;
  virtual int CopyBase64ToBuffer(char* out_buffer, int buffer_length) = 0;
  virtual OwnedString GetBase64String() const = 0;

  // ---- pixel transforms, crops, masking and filling ----------------------------
  virtual double EstimateFocusScore(double quantile) const = 0;
  virtual void Resize(const Size& new_size) = 0;
  virtual Image* CloneResized(const Size& new_size) const = 0;
  virtual void Crop(const Quadrangle& quad) = 0;
  virtual Image* CloneCropped(const Quadrangle& quad) = 0;
  virtual void Crop(const Quadrangle& quad, const Size& size) = 0;
  virtual Image* CloneCropped(const Quadrangle& quad, const Size& size) const = 0;
  virtual void Crop(const Rectangle& rect) = 0;
  virtual Image* CloneCropped(const Rectangle& rect) = 0;
  virtual Image* CloneCroppedShallow(const Rectangle& rect) const = 0;
  virtual void Mask(const Rectangle& rect, int pixel_expand, double pixel_density) = 0;
  virtual Image* CloneMasked(const Rectangle& rect, int pixel_expand, double pixel_density) = 0;
  virtual void Mask(const Quadrangle& quad, int pixel_expand, double pixel_density) = 0;
  virtual Image* CloneMasked(const Quadrangle& quad, int pixel_expand, double pixel_density) = 0;
  // Four channel values, then the margin.
  virtual void Fill(const Rectangle& rect, int ch1, int ch2, int ch3, int ch4,
                    int pixel_expand) = 0;
  virtual Image* CloneFilled(const Rectangle& rect, int ch1, int ch2, int ch3, int ch4,
                             int pixel_expand) = 0;
  virtual void Fill(const Quadrangle& quad, int ch1, int ch2, int ch3, int ch4,
                    int pixel_expand) = 0;
  virtual Image* CloneFilled(const Quadrangle& quad, int ch1, int ch2, int ch3, int ch4,
                             int pixel_expand) = 0;
  virtual void FlipVertical() = 0;
  virtual Image* CloneFlippedVertical() const = 0;
  virtual void FlipHorizontal() = 0;
  virtual Image* CloneFlippedHorizontal() const = 0;
  virtual void Rotate90(int times) = 0;
  virtual Image* CloneRotated90(int times) const = 0;
  virtual void AverageChannels() = 0;
  virtual Image* CloneAveragedChannels() const = 0;
  virtual void Invert() = 0;
  virtual Image* CloneInverted() const = 0;

  // ---- accessors ------------------------------------------------------------------
  // Width, height and size never refuse a layered image; stride, channels and
  // the buffer pointer do, because a layered image is not one buffer.
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual Size GetSize() const = 0;
  virtual int GetStride() const = 0;
  virtual int GetChannels() const = 0;
  virtual unsigned char* GetUnsafeBufferPtr() const = 0;
  virtual bool IsMemoryOwner() const = 0;
  virtual void ForceMemoryOwner() = 0;
  virtual void Serialize(Serializer& serializer) = 0;
};

// ---- the engine's own images ---------------------------------------------------
// Callers that only hold this interface make images and encode them here,
// without knowing the implementation.

// A new empty image, owned by the caller.
Image* CreateEmptyImage();
// A new image owning a copy of a caller's 8-bit buffer of `height` rows of
// `stride` bytes (0: width * channels), owned by the caller. The buffer must
// hold exactly stride * height bytes; it is never referenced afterwards. A
// refused buffer throws the engine's exception with nothing left behind.
Image* CreateImageFromBuffer(unsigned char* raw_data, int data_length, int width, int height,
                             int stride, int channels);

// The Base64 text of the image's JPEG rendering, encoded once (the
// interface's GetRequiredBase64BufferLength and CopyBase64ToBuffer encode the
// image twice). An image with layers throws NotSupportedException
// "Image::GetRequiredBase64BufferLength: not supported when Image has
// layers"; one the encoder refuses InvalidArgumentException
// "Image::GetRequiredBase64BufferLength: can't Encode Image to JPEG".
std::string EncodeBase64Jpeg(const Image& image);

}  // namespace qz::common
