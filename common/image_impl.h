#pragma once
// The engine's implementation of the public image: one image-core record that
// owns or borrows its pixels, plus named layers (further images of the same
// size: the frames of one scan taken under other light) and data that travels
// with the image.
//
// Operations that change geometry or pixels apply the same change, with the
// same arguments, to every layer in name order, so layers keep the base
// image's size. Failures of the image core become the engine's exceptions
// (common/image_guarded_call.h). In-place operations have no rollback: a
// failure in a layer leaves the work already done in place.

#include <cstdint>
#include <string>
#include <vector>

#include "common/image.h"
#include "common/iterators.h"
#include "piximg/pix_img.h"

namespace qz::common {

class ImageImpl : public Image {
 public:
  // An empty image: no pixels, no layers, no attached data.
  ImageImpl();
  // An image owning a copy of a caller's 8-bit buffer of `height` rows of
  // `stride` bytes (0: width * channels). The buffer must hold exactly
  // stride * height bytes; it is never referenced after the constructor.
  ImageImpl(unsigned char* raw_data, int data_length, int width, int height, int stride,
            int channels);
  ~ImageImpl() override;
  ImageImpl(const ImageImpl&) = delete;
  ImageImpl& operator=(const ImageImpl&) = delete;

  // ---- layers, clones and lifecycle --------------------------------------------
  std::int64_t GetNumberOfLayers() const override;
  const Image& GetLayer(const char* name) const override;
  const Image* GetLayerPtr(const char* name) const override;
  ImageLayersIterator LayersBegin() const override;
  ImageLayersIterator LayersEnd() const override;
  bool HasLayer(const char* name) const override;
  bool HasLayers() const override;
  void RemoveLayer(const char* name) override;
  void RemoveLayers() override;
  void SetLayer(const char* name, const Image& image) override;
  void SetLayerWithOwnership(const char* name, Image* image) override;
  Image* CloneDeep() const override;
  Image* CloneShallow() const override;
  void Clear() override;

  // ---- output --------------------------------------------------------------------
  int GetRequiredBufferLength() const override;
  int CopyToBuffer(unsigned char* buffer, int buffer_length) const override;
  void Save(const char* image_filename) const override;
  int GetRequiredBase64BufferLength() const override;
  int CopyBase64ToBuffer(char* out_buffer, int buffer_length) override;
  OwnedString GetBase64String() const override;

  // ---- pixel transforms, crops, masking and filling ---------------------------------
  double EstimateFocusScore(double quantile) const override;
  void Resize(const Size& new_size) override;
  Image* CloneResized(const Size& new_size) const override;
  void Crop(const Quadrangle& quad) override;
  Image* CloneCropped(const Quadrangle& quad) override;
  void Crop(const Quadrangle& quad, const Size& size) override;
  Image* CloneCropped(const Quadrangle& quad, const Size& size) const override;
  void Crop(const Rectangle& rect) override;
  Image* CloneCropped(const Rectangle& rect) override;
  Image* CloneCroppedShallow(const Rectangle& rect) const override;
  void Mask(const Rectangle& rect, int pixel_expand, double pixel_density) override;
  Image* CloneMasked(const Rectangle& rect, int pixel_expand, double pixel_density) override;
  void Mask(const Quadrangle& quad, int pixel_expand, double pixel_density) override;
  Image* CloneMasked(const Quadrangle& quad, int pixel_expand, double pixel_density) override;
  void Fill(const Rectangle& rect, int ch1, int ch2, int ch3, int ch4, int pixel_expand) override;
  Image* CloneFilled(const Rectangle& rect, int ch1, int ch2, int ch3, int ch4,
                     int pixel_expand) override;
  void Fill(const Quadrangle& quad, int ch1, int ch2, int ch3, int ch4, int pixel_expand) override;
  Image* CloneFilled(const Quadrangle& quad, int ch1, int ch2, int ch3, int ch4,
                     int pixel_expand) override;
  void FlipVertical() override;
  Image* CloneFlippedVertical() const override;
  void FlipHorizontal() override;
  Image* CloneFlippedHorizontal() const override;
  void Rotate90(int times) override;
  Image* CloneRotated90(int times) const override;
  void AverageChannels() override;
  Image* CloneAveragedChannels() const override;
  void Invert() override;
  Image* CloneInverted() const override;

  // ---- accessors -------------------------------------------------------------------
  int GetWidth() const override;
  int GetHeight() const override;
  Size GetSize() const override;
  int GetStride() const override;
  int GetChannels() const override;
  unsigned char* GetUnsafeBufferPtr() const override;
  bool IsMemoryOwner() const override;
  void ForceMemoryOwner() override;
  void Serialize(Serializer& serializer) override;

  // ---- outside the interface ---------------------------------------------------------
  // The record itself, for engine code that works on it directly after a
  // dynamic type test of an Image.
  PixImg* GetPixImgImpl() { return &piximg_; }
  const PixImg* GetPixImgImpl() const { return &piximg_; }
  std::vector<std::uint8_t>& GetAttachedBytes() { return attached_bytes_; }
  const std::vector<std::uint8_t>& GetAttachedBytes() const { return attached_bytes_; }
  std::int32_t& GetAttachedValue() { return attached_value_; }
  std::int32_t GetAttachedValue() const { return attached_value_; }
  // 0 when the record holds pixels, 1 when it holds none; an inconsistent
  // record throws InternalException "Image::IsAllocated: Error cheching image
  // allocation".
  int IsAllocated() const;
  // Base64 of the image's own pixels encoded as JPEG (format 0) or PNG
  // (format 2); layers are not looked at. InternalException "Image::
  // GetBase64String (internal): can't Encode Image" when the encoder refuses.
  std::string GetBase64StringInternal(int format) const;

 private:
  ImageImpl* CloneDeepImpl() const;
  ImageImpl* CloneShallowImpl() const;

  PixImg piximg_;
  ImageLayerMap layers_;
  std::vector<std::uint8_t> attached_bytes_;
  std::int32_t attached_value_;
};

// The size a quadrangle is rectified to: the means of the lengths of its
// opposite sides (P0P1 with P2P3 across, P1P2 with P3P0 down), each rounded
// half away from zero. Means that are not finite count as 0; means beyond the
// 32-bit range are capped at its maximum.
Size ComputeQuadSize(const Quadrangle& quad);

}  // namespace qz::common
