#pragma once
// Images for the recognition-interface tests. TestImage is a small
// implementation of the public image interface over an image-core record, and
// it is the implementation installed as the engine's own for the tests (the
// installation happens once, when the test binary starts). ForeignImage is an
// implementation the engine does not know.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/image.h"
#include "piximg/pix_img.h"

namespace qz::id::testing {

// Every operation throws NotSupportedException unless a subclass provides it.
class StubImage : public common::Image {
 public:
  std::int64_t GetNumberOfLayers() const override;
  const Image& GetLayer(const char* name) const override;
  const Image* GetLayerPtr(const char* name) const override;
  common::ImageLayersIterator LayersBegin() const override;
  common::ImageLayersIterator LayersEnd() const override;
  bool HasLayer(const char* name) const override;
  bool HasLayers() const override;
  void RemoveLayer(const char* name) override;
  void RemoveLayers() override;
  void SetLayer(const char* name, const Image& image) override;
  void SetLayerWithOwnership(const char* name, Image* image) override;
  Image* CloneDeep() const override;
  Image* CloneShallow() const override;
  void Clear() override;
  int GetRequiredBufferLength() const override;
  int CopyToBuffer(unsigned char* buffer, int buffer_length) const override;
  void Save(const char* image_filename) const override;
  int GetRequiredBase64BufferLength() const override;
  int CopyBase64ToBuffer(char* out_buffer, int buffer_length) override;
  common::OwnedString GetBase64String() const override;
  double EstimateFocusScore(double quantile) const override;
  void Resize(const common::Size& new_size) override;
  Image* CloneResized(const common::Size& new_size) const override;
  void Crop(const common::Quadrangle& quad) override;
  Image* CloneCropped(const common::Quadrangle& quad) override;
  void Crop(const common::Quadrangle& quad, const common::Size& size) override;
  Image* CloneCropped(const common::Quadrangle& quad, const common::Size& size) const override;
  void Crop(const common::Rectangle& rect) override;
  Image* CloneCropped(const common::Rectangle& rect) override;
  Image* CloneCroppedShallow(const common::Rectangle& rect) const override;
  void Mask(const common::Rectangle& rect, int pixel_expand, double pixel_density) override;
  Image* CloneMasked(const common::Rectangle& rect, int pixel_expand,
                     double pixel_density) override;
  void Mask(const common::Quadrangle& quad, int pixel_expand, double pixel_density) override;
  Image* CloneMasked(const common::Quadrangle& quad, int pixel_expand,
                     double pixel_density) override;
  void Fill(const common::Rectangle& rect, int ch1, int ch2, int ch3, int ch4,
            int pixel_expand) override;
  Image* CloneFilled(const common::Rectangle& rect, int ch1, int ch2, int ch3, int ch4,
                     int pixel_expand) override;
  void Fill(const common::Quadrangle& quad, int ch1, int ch2, int ch3, int ch4,
            int pixel_expand) override;
  Image* CloneFilled(const common::Quadrangle& quad, int ch1, int ch2, int ch3, int ch4,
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
  int GetWidth() const override;
  int GetHeight() const override;
  common::Size GetSize() const override;
  int GetStride() const override;
  int GetChannels() const override;
  unsigned char* GetUnsafeBufferPtr() const override;
  bool IsMemoryOwner() const override;
  void ForceMemoryOwner() override;
  void Serialize(common::Serializer& serializer) override;
};

class TestImage : public StubImage {
 public:
  // Empty: no pixels.
  TestImage();
  // width x height x channels 8-bit samples, sample i of the rows' bytes
  // being (seed + i) mod 256.
  TestImage(int width, int height, int channels, int seed);
  // A deep copy of the samples of `pixels` (an empty record gives an empty image).
  explicit TestImage(const PixImg& pixels);
  ~TestImage() override;

  std::int64_t GetNumberOfLayers() const override;
  const Image& GetLayer(const char* name) const override;
  const Image* GetLayerPtr(const char* name) const override;
  common::ImageLayersIterator LayersBegin() const override;
  common::ImageLayersIterator LayersEnd() const override;
  bool HasLayer(const char* name) const override;
  bool HasLayers() const override;
  void RemoveLayer(const char* name) override;
  void RemoveLayers() override;
  void SetLayer(const char* name, const Image& image) override;
  void SetLayerWithOwnership(const char* name, Image* image) override;
  Image* CloneDeep() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  common::Size GetSize() const override;
  int GetStride() const override;
  int GetChannels() const override;
  unsigned char* GetUnsafeBufferPtr() const override;
  bool IsMemoryOwner() const override;

  const PixImg& Pixels() const { return pixels_; }
  // Overwrites every sample, to show that copies do not share pixels.
  void FillWith(std::uint8_t value);
  // The first sample, 0 for an empty image.
  int FirstSample() const;

 private:
  PixImg pixels_;
  common::ImageLayerMap layers_;
};

// Width and height only; the engine refuses it.
class ForeignImage : public StubImage {
 public:
  ForeignImage(int width, int height) : width_(width), height_(height) {}
  common::ImageLayersIterator LayersBegin() const override;
  common::ImageLayersIterator LayersEnd() const override;
  bool HasLayers() const override { return false; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }

 private:
  int width_;
  int height_;
  common::ImageLayerMap no_layers_;
};

// The first sample of an image-core record, -1 without pixels.
int FirstSampleOf(const PixImg& pixels);

}  // namespace qz::id::testing
