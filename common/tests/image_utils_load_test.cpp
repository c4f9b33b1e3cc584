#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/image_utils.h"
#include "common/tests/image_test_util.h"
#include "piximg/record.h"
#include "testing/temp_dir.h"

namespace {

using qz::utils::LoadImage;
using qz::utils::ResizeImage;
using namespace qz::common::testing;

TEST(ImageUtilsLoad, LoadsPageZeroIntoAlignedRows) {
  PixImg img{};
  ASSERT_EQ(LoadImage(img, "data/images/vis.png"), 0);
  EXPECT_EQ(img.width, 7);
  EXPECT_EQ(img.height, 5);
  EXPECT_EQ(img.channels, 3);
  EXPECT_EQ(img.stride % 16, 0);
  EXPECT_EQ(img.is_owner, 1);
  piximg::FreeImage(img);
}

TEST(ImageUtilsLoad, RefusalsLeaveTheImageUnallocated) {
  PixImg img{};
  EXPECT_EQ(LoadImage(img, nullptr), -1);
  EXPECT_EQ(img.p_zero_line, nullptr);
  EXPECT_LT(LoadImage(img, "data/images/missing.png"), 0);
  EXPECT_EQ(img.p_zero_line, nullptr);
  EXPECT_EQ(img.is_owner, 0);
  // A PNG header claiming 30000 x 30000 pixels is refused before any
  // allocation.
  const qz_testing::TempDir temp;
  const std::filesystem::path path = temp.path() / "huge_header.png";
  {
    // Signature, IHDR (grey, 8 bits), an empty IDAT and IEND, with their CRCs.
    unsigned char png[57] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                             0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0,
                             0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
    const int chunks[3][2] = {{12, 17}, {37, 4}, {49, 4}};  // type offset, type + data length
    for (const auto& chunk : chunks) {
      const uLong crc = crc32(0, png + chunk[0], chunk[1]);
      for (int i = 0; i < 4; ++i) png[chunk[0] + chunk[1] + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png), sizeof png);
  }
  PixImg huge{};
  EXPECT_EQ(LoadImage(huge, path.c_str()), -1);
  EXPECT_EQ(huge.p_zero_line, nullptr);
  EXPECT_EQ(huge.width, 0) << "the former header is kept";
}

TEST(ImageUtilsLoad, ResizeTakesTheNearestSample) {
  PixImg src = MakePixImg(2, 2, 1, {1, 2, 3, 4});
  PixImg dst{};
  const std::int32_t size[2] = {4, 2};
  ASSERT_EQ(ResizeImage(dst, src, size), 0);
  EXPECT_EQ(Samples(dst), (std::vector<std::uint8_t>{1, 1, 2, 2, 3, 3, 4, 4}));
  piximg::FreeImage(dst);
  const std::int32_t zero[2] = {0, 2};
  EXPECT_EQ(ResizeImage(dst, src, zero), -1);
  EXPECT_EQ(ResizeImage(dst, src, nullptr), -1);
  PixImg floats{};
  ASSERT_EQ(piximg::SetupPrototype(floats, 2, 2, 1, TYP_REAL32), 0);
  EXPECT_EQ(ResizeImage(dst, floats, size), -1);
  EXPECT_EQ(dst.p_zero_line, nullptr);
  piximg::FreeImage(src);
  piximg::FreeImage(floats);
}

}  // namespace
