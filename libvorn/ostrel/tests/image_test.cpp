// Ostrel::Image: sizes, sharing, copies and the byte-wise operations.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "libvorn/ostrel/image.h"

namespace {

using Ostrel::Image;
using Ostrel::PixelFormat;

Image Gray(std::vector<uint8_t> bytes, size_t width, size_t height) {
  Image image(width, height, PixelFormat::Gray8);
  image.copyFrom(bytes.data());
  return image;
}

std::vector<uint8_t> Bytes(const Image& image) { return std::vector<uint8_t>(image.data(), image.data() + image.size()); }

TEST(Image, SizesFollowTheFormat) {
  const Image gray16(640, 480, PixelFormat::Gray16);
  EXPECT_EQ(gray16.size(), 614400u);
  EXPECT_EQ(gray16.lineSize(), 1280u);
  EXPECT_NE(gray16.data(), nullptr);
  const Image jpeg(640, 480, PixelFormat::JPEG);
  EXPECT_EQ(jpeg.size(), 0u);
  EXPECT_EQ(jpeg.data(), nullptr);
  const Image rgb(3, 2, PixelFormat::RGB8);
  EXPECT_EQ(rgb.size(), 18u);
  EXPECT_EQ(rgb.lineSize(), 9u);
  const Image empty;
  EXPECT_EQ(empty.format(), PixelFormat::Invalid);
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data(), nullptr);
}

TEST(Image, SidesBeyond65535AreRefused) {
  EXPECT_THROW(Image(65536, 1, PixelFormat::Gray8), std::invalid_argument);
  EXPECT_THROW(Image(1, 70000, PixelFormat::Gray8), std::invalid_argument);
  EXPECT_THROW(Image(2, 2, static_cast<PixelFormat>(12)), std::out_of_range);
}

TEST(Image, WrappedPixelsAreReleasedOnceByTheDeleter) {
  int released = 0;
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(100));
  {
    Image wrapped(10, 10, PixelFormat::Gray8, pixels, [&](void* p) {
      ++released;
      std::free(p);
    }, 0);
    Image copy = wrapped;
    EXPECT_EQ(copy.data(), pixels);
    EXPECT_TRUE(copy.sharesWith(wrapped));
  }
  EXPECT_EQ(released, 1);
  // A view without a deleter leaves the memory to its owner.
  std::vector<uint8_t> owned(12, 7);
  { Image view(4, 3, PixelFormat::Gray8, owned.data()); }
  EXPECT_EQ(owned[0], 7);
  // An explicit size wins over the computed one.
  Image jpeg(640, 480, PixelFormat::JPEG, nullptr, nullptr, 1234);
  EXPECT_EQ(jpeg.size(), 1234u);
  EXPECT_NE(jpeg.data(), nullptr);
}

TEST(Image, CopiesShareDeepCopiesDoNot) {
  Image image = Gray({1, 2, 3, 4}, 2, 2);
  image.setTag(42);
  image.setPpm({11.5f, 12.5f});
  Image shared = image;
  shared.fill(9);
  EXPECT_EQ(image.data()[0], 9);
  Image deep = image.deepCopy();
  EXPECT_FALSE(deep.sharesWith(image));
  deep.fill(1);
  EXPECT_EQ(image.data()[0], 9);
  EXPECT_EQ(deep.tag(), 42);
  EXPECT_EQ(deep.ppm().x, 11.5f);
  EXPECT_EQ(deep.ppm().y, 12.5f);
  Image other = Gray({5, 5, 5, 5}, 2, 2);
  other.swap(image);
  EXPECT_EQ(other.data()[0], 9);
  EXPECT_EQ(image.data()[0], 5);
}

TEST(Image, AreaAndAverage) {
  EXPECT_EQ(Gray({0, 0, 0, 0}, 2, 2).area(), 0u);
  EXPECT_EQ(Gray({0, 3, 0, 255}, 2, 2).area(), 2u);
  EXPECT_FLOAT_EQ(Gray({0, 0, 255, 255}, 2, 2).average(), 127.5f);
  EXPECT_EQ(Image().average(), 0.0f);
  EXPECT_TRUE(Image(2, 2, PixelFormat::BayerRG8).isBayer8());
  EXPECT_FALSE(Image(2, 2, PixelFormat::Gray8).isBayer8());
}

TEST(Image, ThresholdLevelIsTheFractionOf255) {
  const Image image = Gray({127, 128, 0, 255}, 2, 2);
  const Image half = image.threshold({1, 2});  // level 127
  EXPECT_EQ(Bytes(half), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(half.format(), PixelFormat::Gray8);
  EXPECT_EQ(Bytes(image.threshold({0, 1})), (std::vector<uint8_t>{255, 255, 0, 255}));
  EXPECT_THROW(image.threshold({1, 0}), std::invalid_argument);
}

TEST(Image, ByteWiseOperationsAgainstAnotherImage) {
  const Image a = Gray({5, 200, 0xF0, 7}, 2, 2);
  const Image b = Gray({10, 100, 0x0F, 0}, 2, 2);
  EXPECT_EQ(Bytes(a.subtract(b)), (std::vector<uint8_t>{0, 100, 0xE1, 7}));
  EXPECT_EQ(Bytes(a.xor_with(b)), (std::vector<uint8_t>{15, 172, 0xFF, 7}));
  EXPECT_EQ(Bytes(a.and_with(b)), (std::vector<uint8_t>{5, 200, 0xF0, 0}));
}

TEST(Image, SmallerOtherImageIsRefused) {
  const Image a = Gray({1, 2, 3, 4}, 2, 2);
  const Image small = Gray({1, 2}, 2, 1);
  EXPECT_THROW(a.subtract(small), std::invalid_argument);
  EXPECT_THROW(a.xor_with(small), std::invalid_argument);
  EXPECT_THROW(a.and_with(Image()), std::invalid_argument);
}

}  // namespace
