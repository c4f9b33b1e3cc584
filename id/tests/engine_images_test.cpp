// The engine's own image class behind the recognition interface: the pixels
// of a session's input, and images made from recognizer pixels for results.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "common/image_impl.h"
#include "id/engine/engine_images.h"
#include "id/testing/test_images.h"

namespace {

using namespace qz;

TEST(DefaultEngineImages, ImagesFromBottomUpPixelsComeOutUpright) {
  std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  PixImg bottom_up{};
  bottom_up.scalar_type = TYP_UINT8;
  bottom_up.width = 2;
  bottom_up.height = 2;
  bottom_up.channels = 3;
  bottom_up.stride = -6;
  bottom_up.p_zero_line = rows.data() + 6;  // row 0 is {7..12}
  const id::EngineImages& images = id::DefaultEngineImages();
  std::unique_ptr<common::Image> image(images.CreateFromPixels(bottom_up));
  const PixImg& pixels = images.GetPixels(*image);
  ASSERT_EQ(pixels.width, 2);
  ASSERT_EQ(pixels.height, 2);
  ASSERT_EQ(pixels.channels, 3);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RowPtr(pixels, y)[i], rows[(1 - y) * 6 + i]);
  EXPECT_NE(pixels.p_zero_line, bottom_up.p_zero_line);  // a copy
}

TEST(DefaultEngineImages, EmptyRecordsGiveEmptyImagesAndForeignImagesAreRefused) {
  const id::EngineImages& images = id::DefaultEngineImages();
  std::unique_ptr<common::Image> empty(images.CreateFromPixels(PixImg{}));
  EXPECT_EQ(images.GetPixels(*empty).p_zero_line, nullptr);
  std::unique_ptr<common::Image> fresh(images.CreateEmpty());
  EXPECT_EQ(images.GetPixels(*fresh).p_zero_line, nullptr);
  std::unique_ptr<common::Image> foreign(id::NewEmptyImage());  // the test binary's own kind
  EXPECT_THROW(images.GetPixels(*foreign), std::bad_cast);
}

}  // namespace
