// BinarizeNiblackImage against a model built from the plain box mean, the
// worked cases on constant images, in-place use and the refusals.

#include "piximg/niblack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/box_mean_model.h"
#include "piximg/tests/grey_pictures.h"

namespace {

using piximg_test::ByteSamples;
using piximg_test::Layout;
using piximg_test::TestImage;

// Local mean M, mean absolute deviation S; a pixel is 255 when
// R S + A > 256 (M - src) with R, A the parameters in 8-bit fixed point.
ByteSamples ModelNiblack(const ByteSamples& src, int wx, int wy, double ratio, double addition,
                         BorderOption border, bool invert) {
  const ByteSamples mean = piximg_test::ModelBoxMean(src, wx, wy, border, nullptr);
  ByteSamples deviation = src;
  for (std::size_t i = 0; i < src.v.size(); ++i)
    deviation.v[i] = static_cast<std::uint8_t>(std::abs(src.v[i] - mean.v[i]));
  const ByteSamples spread = piximg_test::ModelBoxMean(deviation, wx, wy, border, nullptr);
  const long r = static_cast<long>(std::trunc(256 * ratio + 0.5));
  const long a = static_cast<long>(std::trunc(256 * addition + 0.5));
  ByteSamples out = src;
  for (std::size_t i = 0; i < src.v.size(); ++i) {
    const bool light = r * spread.v[i] + a > 256L * (mean.v[i] - src.v[i]);
    out.v[i] = light != invert ? 255 : 0;
  }
  return out;
}

TEST(BinarizeNiblackImage, MatchesTheModel) {
  struct Case {
    const char* shows;
    int wx, wy;
    double ratio, addition;
    BorderOption border;
    bool invert;
  } cases[] = {
      {"dark text, cyclic border", 10, 10, 0.3, 10, BO_CYCLIC, false},
      {"negative parameters, repeated border", 20, 34, -0.3, -0.1, BO_REPEAT, false},
      {"small window, mirrored border, inverted", 3, 2, 0.5, 0, BO_SYMMETRIC, true},
      {"wide window", 130, 1, 1.0, 2, BO_REPEAT, false},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(testing::Message() << c.shows << ", picture " << seed);
      const piximg_test::GreyPicture p = piximg_test::NaturalPicture(97, 71, seed);
      TestImage src(TYP_UINT8, 97, 71, 1, Layout::kBottomUp), dst(TYP_UINT8, 97, 71, 1);
      piximg_test::CopyInto(src.img(), p);
      ASSERT_EQ(BinarizeNiblackImage(&dst.img(), &src.img(), c.wx, c.wy, c.ratio, c.addition,
                                     c.border, c.invert),
                0);
      const ByteSamples want = ModelNiblack(piximg_test::SamplesOf(src.img()), c.wx, c.wy,
                                            c.ratio, c.addition, c.border, c.invert);
      EXPECT_EQ(piximg_test::SamplesOf(dst.img()).v, want.v);
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

TEST(BinarizeNiblackImage, ConstantImages) {
  // S = 0 and M = src: the test is A > 0.
  struct Case {
    double ratio, addition;
    std::uint8_t want;
  } cases[] = {{0, 0, 0}, {0.3, -0.1, 0}, {0.3, 10, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " addition " << c.addition);
    TestImage img(TYP_UINT8, 30, 20, 1), dst(TYP_UINT8, 30, 20, 1);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) RowPtr(img.img(), y)[x] = 140;
    ASSERT_EQ(BinarizeNiblackImage(&dst.img(), &img.img(), 5, 5, c.ratio, c.addition, BO_REPEAT,
                                   false),
              0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_EQ(RowPtr(dst.img(), y)[x], c.want);
  }
}

TEST(BinarizeNiblackImage, InPlaceEqualsSeparateDestination) {
  const piximg_test::GreyPicture p = piximg_test::NaturalPicture(64, 48, 9);
  TestImage img(TYP_UINT8, 64, 48, 1), separate(TYP_UINT8, 64, 48, 1);
  piximg_test::CopyInto(img.img(), p);
  ASSERT_EQ(BinarizeNiblackImage(&separate.img(), &img.img(), 6, 4, 0.3, 10, BO_CYCLIC, false), 0);
  ASSERT_EQ(BinarizeNiblackImage(&img.img(), &img.img(), 6, 4, 0.3, 10, BO_CYCLIC, false), 0);
  EXPECT_TRUE(piximg_test::SameSamples(img.img(), separate.img()));
}

TEST(BinarizeNiblackImage, RefusalsLeaveTheDestination) {
  std::mt19937 rng(3);
  TestImage src(TYP_UINT8, 20, 16, 1), dst(TYP_UINT8, 20, 16, 1), words(TYP_INT16, 20, 16, 1),
      words_dst(TYP_INT16, 20, 16, 1), rgb(TYP_UINT8, 20, 16, 3), narrow(TYP_UINT8, 19, 16, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    int wx, wy;
    BorderOption border;
    int code;
  } cases[] = {
      {"wing 0", &dst.img(), &src.img(), 0, 5, BO_REPEAT, -1},
      {"vertical wing 0", &dst.img(), &src.img(), 5, 0, BO_REPEAT, -1},
      {"int16 images", &words_dst.img(), &words.img(), 5, 5, BO_REPEAT, -3},
      {"three channels", &rgb.img(), &rgb.img(), 5, 5, BO_REPEAT, -1},
      {"widths differ", &dst.img(), &narrow.img(), 5, 5, BO_REPEAT, -1},
      {"no memory around the temporaries", &dst.img(), &src.img(), 2, 2, BO_IGNORE, -1},
      {"constant border without a value", &dst.img(), &src.img(), 2, 2, BO_CONSTANT, -1},
      {"void border", &dst.img(), &src.img(), 2, 2, BO_VOID, -3},
      {"null source", &dst.img(), nullptr, 2, 2, BO_REPEAT, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(BinarizeNiblackImage(c.dst, c.src, c.wx, c.wy, 0.3, 10, c.border, false), c.code);
  }
  EXPECT_EQ(dst.Bytes(), before);
  PixImg lower = src.img(), upper = src.img();
  lower.p_zero_line += src.img().stride;
  lower.height -= 1;
  upper.height -= 1;
  const std::vector<std::uint8_t> src_before = src.Bytes();
  EXPECT_EQ(BinarizeNiblackImage(&upper, &lower, 2, 2, 0.3, 10, BO_REPEAT, false), -1);
  EXPECT_EQ(src.Bytes(), src_before);
}

}  // namespace
