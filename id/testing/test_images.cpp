#include "id/testing/test_images.h"

#include <stdexcept>
#include <typeinfo>

#include "common/exceptions.h"
#include "id/engine/engine_images.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::id::testing {

namespace {

[[noreturn]] void Unused(const char* operation) {
  throw common::NotSupportedException(
      (std::string("StubImage::") + operation + ": not used by these tests").c_str());
}

class TestEngineImages : public EngineImages {
 public:
  const PixImg& GetPixels(const common::Image& image) const override {
    return dynamic_cast<const TestImage&>(image).Pixels();
  }
  common::Image* CreateEmpty() const override { return new TestImage(); }
  common::Image* CreateFromPixels(const PixImg& pixels) const override {
    return new TestImage(pixels);
  }
};

// The test binary's images are the engine's own from the start.
const bool kInstalled = [] {
  static const TestEngineImages images;
  SetEngineImages(&images);
  return true;
}();

}  // namespace

int FirstSampleOf(const PixImg& pixels) {
  if (pixels.p_zero_line == nullptr) return -1;
  return pixels.p_zero_line[0];
}

// ---- StubImage ----------------------------------------------------------------------

std::int64_t StubImage::GetNumberOfLayers() const { Unused("GetNumberOfLayers"); }
const common::Image& StubImage::GetLayer(const char*) const { Unused("GetLayer"); }
const common::Image* StubImage::GetLayerPtr(const char*) const { Unused("GetLayerPtr"); }
common::ImageLayersIterator StubImage::LayersBegin() const { Unused("LayersBegin"); }
common::ImageLayersIterator StubImage::LayersEnd() const { Unused("LayersEnd"); }
bool StubImage::HasLayer(const char*) const { Unused("HasLayer"); }
bool StubImage::HasLayers() const { Unused("HasLayers"); }
void StubImage::RemoveLayer(const char*) { Unused("RemoveLayer"); }
void StubImage::RemoveLayers() { Unused("RemoveLayers"); }
void StubImage::SetLayer(const char*, const Image&) { Unused("SetLayer"); }
void StubImage::SetLayerWithOwnership(const char*, Image*) { Unused("SetLayerWithOwnership"); }
common::Image* StubImage::CloneDeep() const { Unused("CloneDeep"); }
common::Image* StubImage::CloneShallow() const { Unused("CloneShallow"); }
void StubImage::Clear() { Unused("Clear"); }
int StubImage::GetRequiredBufferLength() const { Unused("GetRequiredBufferLength"); }
int StubImage::CopyToBuffer(unsigned char*, int) const { Unused("CopyToBuffer"); }
void StubImage::Save(const char*) const { Unused("Save"); }
int StubImage::GetRequiredBase64BufferLength() const { Unused("GetRequiredBase64BufferLength"); }
int StubImage::CopyBase64ToBuffer(char*, int) { Unused("CopyBase64ToBuffer"); }
common::OwnedString StubImage::GetBase64String() const { Unused("GetBase64String"); }
double StubImage::EstimateFocusScore(double) const { Unused("EstimateFocusScore"); }
void StubImage::Resize(const common::Size&) { Unused("Resize"); }
common::Image* StubImage::CloneResized(const common::Size&) const { Unused("CloneResized"); }
void StubImage::Crop(const common::Quadrangle&) { Unused("Crop"); }
common::Image* StubImage::CloneCropped(const common::Quadrangle&) { Unused("CloneCropped"); }
void StubImage::Crop(const common::Quadrangle&, const common::Size&) { Unused("Crop"); }
common::Image* StubImage::CloneCropped(const common::Quadrangle&, const common::Size&) const {
  Unused("CloneCropped");
}
void StubImage::Crop(const common::Rectangle&) { Unused("Crop"); }
common::Image* StubImage::CloneCropped(const common::Rectangle&) { Unused("CloneCropped"); }
common::Image* StubImage::CloneCroppedShallow(const common::Rectangle&) const {
  Unused("CloneCroppedShallow");
}
void StubImage::Mask(const common::Rectangle&, int, double) { Unused("Mask"); }
common::Image* StubImage::CloneMasked(const common::Rectangle&, int, double) {
  Unused("CloneMasked");
}
void StubImage::Mask(const common::Quadrangle&, int, double) { Unused("Mask"); }
common::Image* StubImage::CloneMasked(const common::Quadrangle&, int, double) {
  Unused("CloneMasked");
}
void StubImage::Fill(const common::Rectangle&, int, int, int, int, int) { Unused("Fill"); }
common::Image* StubImage::CloneFilled(const common::Rectangle&, int, int, int, int, int) {
  Unused("CloneFilled");
}
void StubImage::Fill(const common::Quadrangle&, int, int, int, int, int) { Unused("Fill"); }
common::Image* StubImage::CloneFilled(const common::Quadrangle&, int, int, int, int, int) {
  Unused("CloneFilled");
}
void StubImage::FlipVertical() { Unused("FlipVertical"); }
common::Image* StubImage::CloneFlippedVertical() const { Unused("CloneFlippedVertical"); }
void StubImage::FlipHorizontal() { Unused("FlipHorizontal"); }
common::Image* StubImage::CloneFlippedHorizontal() const { Unused("CloneFlippedHorizontal"); }
void StubImage::Rotate90(int) { Unused("Rotate90"); }
common::Image* StubImage::CloneRotated90(int) const { Unused("CloneRotated90"); }
void StubImage::AverageChannels() { Unused("AverageChannels"); }
common::Image* StubImage::CloneAveragedChannels() const { Unused("CloneAveragedChannels"); }
void StubImage::Invert() { Unused("Invert"); }
common::Image* StubImage::CloneInverted() const { Unused("CloneInverted"); }
int StubImage::GetWidth() const { Unused("GetWidth"); }
int StubImage::GetHeight() const { Unused("GetHeight"); }
common::Size StubImage::GetSize() const { Unused("GetSize"); }
int StubImage::GetStride() const { Unused("GetStride"); }
int StubImage::GetChannels() const { Unused("GetChannels"); }
unsigned char* StubImage::GetUnsafeBufferPtr() const { Unused("GetUnsafeBufferPtr"); }
bool StubImage::IsMemoryOwner() const { Unused("IsMemoryOwner"); }
void StubImage::ForceMemoryOwner() { Unused("ForceMemoryOwner"); }
void StubImage::Serialize(common::Serializer&) { Unused("Serialize"); }

// ---- TestImage ----------------------------------------------------------------------

TestImage::TestImage() : pixels_{} {}

TestImage::TestImage(int width, int height, int channels, int seed) : pixels_{} {
  if (piximg::SetupPrototype(pixels_, width, height, channels, TYP_UINT8) < 0) {
    throw std::runtime_error("TestImage: cannot allocate");
  }
  int value = seed;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine(pixels_, y);
    for (int x = 0; x < width * channels; ++x) row[x] = static_cast<std::uint8_t>(value++ & 0xFF);
  }
}

TestImage::TestImage(const PixImg& pixels) : pixels_{} {
  if (pixels.p_zero_line == nullptr) return;
  if (piximg::ClonePrototype(pixels_, pixels) < 0 ||
      piximg::Copy<std::uint8_t>(pixels_, pixels) < 0) {
    piximg::FreeImage(pixels_);
    throw std::runtime_error("TestImage: cannot copy");
  }
}

TestImage::~TestImage() { piximg::FreeImage(pixels_); }

std::int64_t TestImage::GetNumberOfLayers() const {
  return static_cast<std::int64_t>(layers_.size());
}

const common::Image& TestImage::GetLayer(const char* name) const { return *GetLayerPtr(name); }

const common::Image* TestImage::GetLayerPtr(const char* name) const {
  const auto found = layers_.find(name);
  if (found == layers_.end()) {
    throw common::InvalidKeyException("Image::GetLayerPtr: layer does not exist");
  }
  return found->second.get();
}

common::ImageLayersIterator TestImage::LayersBegin() const {
  return common::ImageLayersIterator(layers_.cbegin(), layers_.cend());
}

common::ImageLayersIterator TestImage::LayersEnd() const {
  return common::ImageLayersIterator(layers_.cend(), layers_.cend());
}

bool TestImage::HasLayer(const char* name) const { return layers_.count(name) != 0; }
bool TestImage::HasLayers() const { return !layers_.empty(); }
void TestImage::RemoveLayer(const char* name) { layers_.erase(name); }
void TestImage::RemoveLayers() { layers_.clear(); }

void TestImage::SetLayer(const char* name, const Image& image) {
  SetLayerWithOwnership(name, image.CloneDeep());
}

void TestImage::SetLayerWithOwnership(const char* name, Image* image) {
  layers_[name].reset(image);
}

common::Image* TestImage::CloneDeep() const {
  auto copy = std::make_unique<TestImage>(pixels_);
  for (const auto& [name, layer] : layers_) copy->SetLayer(name.c_str(), *layer);
  return copy.release();
}

int TestImage::GetWidth() const { return pixels_.width; }
int TestImage::GetHeight() const { return pixels_.height; }
common::Size TestImage::GetSize() const { return common::Size(pixels_.width, pixels_.height); }
int TestImage::GetStride() const { return pixels_.stride; }
int TestImage::GetChannels() const { return pixels_.channels; }
unsigned char* TestImage::GetUnsafeBufferPtr() const { return pixels_.p_zero_line; }
bool TestImage::IsMemoryOwner() const { return pixels_.is_owner != 0; }

void TestImage::FillWith(std::uint8_t value) {
  for (int y = 0; y < pixels_.height; ++y) {
    std::uint8_t* row = piximg::GetLine(pixels_, y);
    for (int x = 0; x < pixels_.width * pixels_.channels; ++x) row[x] = value;
  }
}

int TestImage::FirstSample() const { return pixels_.p_zero_line ? pixels_.p_zero_line[0] : 0; }

// ---- ForeignImage -------------------------------------------------------------------

common::ImageLayersIterator ForeignImage::LayersBegin() const {
  return common::ImageLayersIterator(no_layers_.cbegin(), no_layers_.cend());
}

common::ImageLayersIterator ForeignImage::LayersEnd() const {
  return common::ImageLayersIterator(no_layers_.cend(), no_layers_.cend());
}

}  // namespace qz::id::testing
