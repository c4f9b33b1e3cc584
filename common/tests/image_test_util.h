#pragma once
// Helpers of the image-class and overlay tests: fixtures loaded from
// data/images, images made from sample lists, and sample read-back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/image_impl.h"
#include "common/image_utils.h"
#include "piximg/record.h"

namespace qz::common::testing {

// An owned record holding the samples, row after row.
inline PixImg MakePixImg(int width, int height, int channels, const std::vector<std::uint8_t>& samples) {
  PixImg img{};
  EXPECT_EQ(piximg::SetupPrototype(img, width, height, channels, TYP_UINT8), 0);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine(img, y);
    for (int x = 0; x < width * channels; ++x) row[x] = i < samples.size() ? samples[i++] : 0;
  }
  return img;
}

// The samples of a record, row after row, without the row padding.
inline std::vector<std::uint8_t> Samples(const PixImg& img) {
  std::vector<std::uint8_t> out;
  if (img.p_zero_line == nullptr) return out;
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(img, y);
    out.insert(out.end(), row, row + static_cast<std::size_t>(img.width) * img.channels);
  }
  return out;
}

inline const PixImg& Record(const Image& image) {
  return *dynamic_cast<const ImageImpl&>(image).GetPixImgImpl();
}

inline std::vector<std::uint8_t> Samples(const Image& image) { return Samples(Record(image)); }

// An image made through the buffer constructor from the samples, with rows
// `pad` bytes longer than they need to be.
inline std::unique_ptr<ImageImpl> MakeImage(int width, int height, int channels,
                                            const std::vector<std::uint8_t>& samples, int pad = 3) {
  const int stride = width * channels + pad;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x)
      buffer[static_cast<std::size_t>(y) * stride + x] = samples[static_cast<std::size_t>(y) * width * channels + x];
  return std::make_unique<ImageImpl>(buffer.data(), static_cast<int>(buffer.size()), width, height, stride,
                                     channels);
}

// A fixture of data/images as a record the caller frees.
inline PixImg LoadFixture(const std::string& name) {
  PixImg img{};
  const std::string path = "data/images/" + name;
  EXPECT_EQ(qz::utils::LoadImage(img, path.c_str()), 0) << path;
  return img;
}

// A fixture as an image made through the buffer constructor.
inline std::unique_ptr<ImageImpl> LoadFixtureImage(const std::string& name) {
  PixImg img = LoadFixture(name);
  std::unique_ptr<ImageImpl> image = MakeImage(img.width, img.height, img.channels, Samples(img));
  piximg::FreeImage(img);
  return image;
}

}  // namespace qz::common::testing
