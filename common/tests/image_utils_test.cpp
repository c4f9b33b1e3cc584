#include "common/image_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "piximg/record.h"

namespace {

using qz::utils::ConvertImageToFloat;
using qz::utils::ConvertImageToGrayUint8;
using qz::utils::ConvertImageToUint8;

// An allocated image whose samples, row by row, are the given values.
template <typename T>
PixImg MakeImage(int width, int height, int channels, int type, const std::vector<T>& samples) {
  PixImg img{};
  EXPECT_EQ(piximg::SetupPrototype(img, width, height, channels, type, AO_PREALLOCATED), 0);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    T* row = piximg::GetLine<T>(img, y);
    for (int x = 0; x < width * channels; ++x) row[x] = samples[i++];
  }
  return img;
}

template <typename T>
std::vector<T> Samples(const PixImg& img) {
  std::vector<T> out;
  for (int y = 0; y < img.height; ++y) {
    const T* row = piximg::GetLine<T>(img, y);
    out.insert(out.end(), row, row + img.width * img.channels);
  }
  return out;
}

TEST(ImageUtils, BytesToFloatsScaleBy255th) {
  PixImg src = MakeImage<std::uint8_t>(3, 1, 1, TYP_UINT8, {0, 128, 255});
  PixImg dst{};
  ASSERT_EQ(ConvertImageToFloat(dst, src), 0);
  EXPECT_EQ(dst.scalar_type, TYP_REAL32);
  const std::vector<float> v = Samples<float>(dst);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[1], 0.50196081f);
  EXPECT_EQ(v[2], 1.0f);
  piximg::FreeImage(dst);
  // A float source is copied.
  PixImg floats = MakeImage<float>(2, 1, 2, TYP_REAL32, {-1.5f, 0.25f, 7.0f, 1e9f});
  ASSERT_EQ(ConvertImageToFloat(dst, floats), 0);
  EXPECT_EQ(Samples<float>(dst), (std::vector<float>{-1.5f, 0.25f, 7.0f, 1e9f}));
  piximg::FreeImage(dst);
  // Doubles are refused and the destination is freed.
  PixImg doubles = MakeImage<double>(1, 1, 1, TYP_REAL64, {0.5});
  EXPECT_EQ(ConvertImageToFloat(dst, doubles), -1);
  EXPECT_EQ(dst.is_owner, 0);
  EXPECT_EQ(dst.p_zero_line, nullptr);
  for (PixImg* img : {&src, &floats, &doubles}) piximg::FreeImage(*img);
}

TEST(ImageUtils, FloatsToBytesRoundAndSaturate) {
  PixImg src = MakeImage<float>(4, 1, 1, TYP_REAL32, {-0.2f, 0.5f, 0.998f, 1.5f});
  PixImg dst{};
  ASSERT_EQ(ConvertImageToUint8(dst, src), 0);
  EXPECT_EQ(Samples<std::uint8_t>(dst), (std::vector<std::uint8_t>{0, 128, 254, 255}));
  piximg::FreeImage(dst);
  PixImg bytes = MakeImage<std::uint8_t>(2, 2, 1, TYP_UINT8, {1, 2, 3, 4});
  ASSERT_EQ(ConvertImageToUint8(dst, bytes), 0);
  EXPECT_EQ(Samples<std::uint8_t>(dst), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  piximg::FreeImage(dst);
  PixImg doubles = MakeImage<double>(1, 1, 1, TYP_REAL64, {0.5});
  EXPECT_EQ(ConvertImageToUint8(dst, doubles), -1);
  EXPECT_EQ(dst.p_zero_line, nullptr);
  for (PixImg* img : {&src, &bytes, &doubles}) piximg::FreeImage(*img);
}

TEST(ImageUtils, GreyIsTheRoundedChannelAverage) {
  const std::vector<std::uint8_t> rgb = {0, 0, 1, 10, 20, 30, 255, 255, 254, 1, 1, 0, 7, 8, 8, 200, 0, 100};
  PixImg src = MakeImage<std::uint8_t>(3, 2, 3, TYP_UINT8, rgb);
  PixImg dst{};
  ASSERT_EQ(ConvertImageToGrayUint8(dst, src), 0);
  EXPECT_EQ(dst.channels, 1);
  EXPECT_EQ(dst.scalar_type, TYP_UINT8);
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < rgb.size(); i += 3) expected.push_back((rgb[i] + rgb[i + 1] + rgb[i + 2] + 1) / 3);
  EXPECT_EQ(Samples<std::uint8_t>(dst), expected);
  piximg::FreeImage(dst);
  // Doubles go through bytes first: 0.5 x 255 = 127.5 rounds to 128.
  PixImg doubles = MakeImage<double>(2, 1, 1, TYP_REAL64, {0.5, 2.0});
  ASSERT_EQ(ConvertImageToGrayUint8(dst, doubles), 0);
  EXPECT_EQ(Samples<std::uint8_t>(dst), (std::vector<std::uint8_t>{128, 255}));
  piximg::FreeImage(dst);
  PixImg floats = MakeImage<float>(1, 1, 2, TYP_REAL32, {0.0f, 1.0f});
  ASSERT_EQ(ConvertImageToGrayUint8(dst, floats), 0);
  EXPECT_EQ(Samples<std::uint8_t>(dst), (std::vector<std::uint8_t>{128}));
  piximg::FreeImage(dst);
  PixImg shorts{};
  ASSERT_EQ(piximg::SetupPrototype(shorts, 2, 2, 1, TYP_INT16, AO_PREALLOCATED), 0);
  EXPECT_LT(ConvertImageToGrayUint8(dst, shorts), 0);
  piximg::FreeImage(dst);
  for (PixImg* img : {&src, &doubles, &floats, &shorts}) piximg::FreeImage(*img);
}

TEST(ImageUtils, RegionViewsThePixelsOfTheImage) {
  PixImg image{};
  ASSERT_EQ(piximg::SetupPrototype(image, 8, 6, 1, TYP_UINT8, AO_PREALLOCATED), 0);
  ASSERT_NE(image.p_zero_line, nullptr);
  const PixImg region = qz::utils::GetImageRegion(image, 2, 3, 4, 2);
  EXPECT_EQ(region.width, 4);
  EXPECT_EQ(region.height, 2);
  EXPECT_EQ(region.stride, image.stride);
  EXPECT_FALSE(region.is_owner);
  EXPECT_EQ(region.p_zero_line, image.p_zero_line + 3 * image.stride + 2);
  // Regions that leave the image's allocation.
  const int outside[][4] = {{0, 5, 4, 2}, {-1, 0, 2, 2}, {0, 0, 0, 2}};
  for (const auto& r : outside) {
    try {
      qz::utils::GetImageRegion(image, r[0], r[1], r[2], r[3]);
      ADD_FAILURE() << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Bad image region.");
    }
  }
  piximg::FreeImage(image);
}

}  // namespace
