// The owning image record and the image field: copies never share pixels, a
// record without pixels is copied as its header, and an image the copy
// cannot take is refused with the step's text.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "common/image_field.h"
#include "common/simple_image.h"
#include "common/testing/thrown.h"
#include "common/tests/image_test_util.h"
#include "piximg/record.h"

namespace {

using qz::common::testing::MakePixImg;
using qz::common::testing::Samples;
using qz::common::testing::ThrownText;
using qz::utils::SimpleImage;

TEST(SimpleImage, CopiesOwnTheirPixels) {
  piximg::ImageGuard source(MakePixImg(3, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  SimpleImage image(source.get());
  piximg::GetLine(source.get(), 0)[0] = 99;  // the source is not shared
  EXPECT_EQ(Samples(image.Get())[0], 1);

  SimpleImage copy(image);
  piximg::GetLine(copy.Get(), 1)[8] = 0;
  EXPECT_EQ(Samples(image.Get())[17], 18);
  EXPECT_NE(copy.Get().p_zero_line, image.Get().p_zero_line);

  // Assignment over an image of another size takes the new format.
  piximg::ImageGuard small(MakePixImg(1, 1, 1, {42}));
  SimpleImage other((small.get()));
  other = image;
  EXPECT_EQ(other.Get().width, 3);
  EXPECT_EQ(other.Get().channels, 3);
  EXPECT_EQ(Samples(other.Get()), Samples(image.Get()));

  SimpleImage moved(std::move(other));
  EXPECT_FALSE(other.HasPixels());
  EXPECT_EQ(Samples(moved.Get()), Samples(image.Get()));
}

TEST(SimpleImage, AHeaderWithoutPixelsIsCopiedAsAHeader) {
  PixImg header{};
  ASSERT_EQ(piximg::SetupPrototype(header, 7, 5, 1, TYP_UINT8, AO_EMPTY), 0);
  const SimpleImage image(header);
  EXPECT_FALSE(image.HasPixels());
  EXPECT_EQ(image.Get().width, 7);
  const SimpleImage copy(image);
  EXPECT_FALSE(copy.HasPixels());
  EXPECT_EQ(copy.Get().height, 5);
}

TEST(SimpleImage, ASampleTypeTheCopyCannotTakeIsRefused) {
  piximg::ImageGuard real(PixImg{});
  ASSERT_EQ(piximg::SetupPrototype(real.get(), 2, 2, 1, TYP_REAL32), 0);
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { SimpleImage image(real.get()); }),
            "Failed to initialize SimpleImage from PixImg ref");
}

TEST(ImageField, CopiesDuplicateTheImage) {
  piximg::ImageGuard pixels(MakePixImg(2, 2, 1, {1, 2, 3, 4}));
  qz::ocr::ImageField field("photo", SimpleImage(pixels.get()));
  EXPECT_EQ(field.GetName(), "photo");
  EXPECT_FALSE(field.IsAccepted());
  EXPECT_EQ(field.GetFramesCount(), 0);
  EXPECT_EQ(field.GetConfidence(), 0.0);

  qz::ocr::ImageField copy = field;
  piximg::GetLine(copy.image.Get(), 0)[0] = 77;
  EXPECT_EQ(Samples(field.GetImage().Get()), (std::vector<std::uint8_t>{1, 2, 3, 4}));

  const qz::ocr::ImageField empty;
  copy = empty;
  EXPECT_FALSE(copy.GetImage().HasPixels());
}

}  // namespace
