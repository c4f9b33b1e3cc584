// AverFilterImage on uint8 images against the plain two-pass model, every
// window sum of the 16-bit division for chosen wings, the borders (BO_IGNORE
// against the filter of a larger image), in-place and overlapping use, the
// worked values and the refusals.

#include "piximg/box_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/box_mean_model.h"

namespace {

using piximg_test::ByteSamples;
using piximg_test::Layout;
using piximg_test::ModelBoxMean;
using piximg_test::SamplesOf;
using piximg_test::TestImage;

const char* BorderName(BorderOption b) {
  switch (b) {
    case BO_REPEAT: return "repeat";
    case BO_CYCLIC: return "cyclic";
    case BO_SYMMETRIC: return "symmetric";
    case BO_CONSTANT: return "constant";
    default: return "other";
  }
}

TEST(AverFilterImage, MatchesTheTwoPassModel) {
  struct Shape {
    int width, height, channels;
    Layout layout;
  } shapes[] = {{37, 23, 1, Layout::kPadded},
                {19, 13, 3, Layout::kBottomUp},
                {5, 4, 2, Layout::kTight},
                {64, 9, 1, Layout::kTight},
                {1, 17, 1, Layout::kPadded}};
  struct Wings {
    int x, y;
  } wings[] = {{0, 0}, {1, 0}, {0, 2}, {1, 1}, {3, 5}, {10, 10}, {20, 34}, {127, 2},
               {2, 127}, {128, 0}, {0, 130}, {129, 131}};
  const BorderOption borders[] = {BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT};
  std::mt19937 rng(17);
  for (const Shape& s : shapes)
    for (const Wings& w : wings)
      for (const BorderOption b : borders) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.channels << " "
                                        << piximg_test::LayoutName(s.layout) << " wings " << w.x
                                        << "," << w.y << " " << BorderName(b));
        TestImage src(TYP_UINT8, s.width, s.height, s.channels, s.layout);
        TestImage dst(TYP_UINT8, s.width, s.height, s.channels, Layout::kPadded, 3);
        src.FillRandom(rng);
        const std::uint8_t pixel[3] = {10, 200, 77};
        ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), w.x, w.y, b, pixel), 0);
        const ByteSamples want = ModelBoxMean(SamplesOf(src.img()), w.x, w.y, b, pixel);
        ASSERT_EQ(SamplesOf(dst.img()).v, want.v);
        ASSERT_TRUE(dst.CanariesIntact());
      }
}

// Column x of a (2 wing + 1)-row image sums to x, for every x up to
// 255 (2 wing + 1): the middle output row holds every mean the 16-bit
// division can be asked for.
TEST(AverFilterImage, EveryWindowSumOfChosenWings) {
  for (const int wing : {1, 2, 3, 7, 63, 64, 100, 126, 127}) {
    SCOPED_TRACE(testing::Message() << "wing " << wing);
    const int r = 2 * wing + 1, sums = 255 * r + 1;
    TestImage src(TYP_UINT8, sums, r, 1, Layout::kTight), dst(TYP_UINT8, sums, r, 1);
    for (int x = 0; x < sums; ++x) {
      int rest = x;
      for (int y = 0; y < r; ++y) {
        const int v = rest > 255 ? 255 : rest;
        RowPtr(src.img(), y)[x] = static_cast<std::uint8_t>(v);
        rest -= v;
      }
    }
    ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), 0, wing, BO_REPEAT), 0);
    for (int x = 0; x < sums; ++x)
      ASSERT_EQ(RowPtr(dst.img(), wing)[x], (x + wing) / r) << "sum " << x;
  }
}

TEST(AverFilterImage, WorkedValues) {
  TestImage row(TYP_UINT8, 3, 1, 1), out(TYP_UINT8, 3, 1, 1);
  const auto mean_of_middle = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    RowPtr(row.img(), 0)[0] = a;
    RowPtr(row.img(), 0)[1] = b;
    RowPtr(row.img(), 0)[2] = c;
    EXPECT_EQ(AverFilterImage(&out.img(), &row.img(), 1, 0, BO_REPEAT), 0);
    return RowPtr(out.img(), 0)[1];
  };
  EXPECT_EQ(mean_of_middle(0, 0, 1), 0) << "(1 + 1) / 3";
  EXPECT_EQ(mean_of_middle(0, 1, 1), 1) << "(2 + 1) / 3";
  // A one-row image of value 3 between constant rows of 0: (0 + 3 + 0 + 1) / 3.
  TestImage three(TYP_UINT8, 4, 1, 1), result(TYP_UINT8, 4, 1, 1);
  for (int x = 0; x < 4; ++x) RowPtr(three.img(), 0)[x] = 3;
  const std::uint8_t zero = 0;
  ASSERT_EQ(AverFilterImage(&result.img(), &three.img(), 0, 1, BO_CONSTANT, &zero), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(RowPtr(result.img(), 0)[x], 1);
  // One row with a repeated border comes out unchanged for any vertical wing.
  std::mt19937 rng(2);
  TestImage one(TYP_UINT8, 50, 1, 2), same(TYP_UINT8, 50, 1, 2);
  one.FillRandom(rng);
  ASSERT_EQ(AverFilterImage(&same.img(), &one.img(), 0, 40, BO_SYMMETRIC), 0);
  EXPECT_TRUE(piximg_test::SameSamples(same.img(), one.img()));
}

TEST(AverFilterImage, IgnoredBorderReadsTheSurroundingImage) {
  std::mt19937 rng(23);
  TestImage big(TYP_UINT8, 60, 50, 2, Layout::kPadded);
  big.FillRandom(rng);
  const ByteSamples whole = SamplesOf(big.img());
  struct Case {
    int wx, wy;
  } cases[] = {{3, 4}, {0, 6}, {7, 0}, {1, 1}, {8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wings " << c.wx << "," << c.wy);
    const int x0 = 9, y0 = 8, w = 38, h = 30;
    PixImg inner{};
    ASSERT_EQ(piximg::GetRegion(inner, big.img(), x0, y0, w, h), 0);
    TestImage dst(TYP_UINT8, w, h, 2);
    ASSERT_EQ(AverFilterImage(&dst.img(), &inner, c.wx, c.wy, BO_IGNORE), 0);
    const ByteSamples full = ModelBoxMean(whole, c.wx, c.wy, BO_REPEAT, nullptr);
    const ByteSamples got = SamplesOf(dst.img());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int ch = 0; ch < 2; ++ch)
          ASSERT_EQ(got.at(y, x, ch), full.at(y0 + y, x0 + x, ch)) << y << "," << x;
    // The same interior written back into the image it reads around.
    TestImage copy(TYP_UINT8, 60, 50, 2, Layout::kPadded);
    for (int y = 0; y < 50; ++y)
      std::copy_n(RowPtr(big.img(), y), 120, RowPtr(copy.img(), y));
    PixImg region{};
    ASSERT_EQ(piximg::GetRegion(region, copy.img(), x0, y0, w, h), 0);
    ASSERT_EQ(AverFilterImage(&region, &region, c.wx, c.wy, BO_IGNORE), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int ch = 0; ch < 2; ++ch)
          ASSERT_EQ(RowPtr(copy.img(), y0 + y)[(x0 + x) * 2 + ch], full.at(y0 + y, x0 + x, ch));
  }
}

TEST(AverFilterImage, InPlaceAndOverlappingUseGiveTheSeparateResult) {
  std::mt19937 rng(29);
  TestImage img(TYP_UINT8, 41, 33, 1), separate(TYP_UINT8, 41, 33, 1);
  img.FillRandom(rng);
  ASSERT_EQ(AverFilterImage(&separate.img(), &img.img(), 4, 3, BO_CYCLIC), 0);
  {
    SCOPED_TRACE("in place");
    TestImage same(TYP_UINT8, 41, 33, 1);
    for (int y = 0; y < 33; ++y) std::copy_n(RowPtr(img.img(), y), 41, RowPtr(same.img(), y));
    ASSERT_EQ(AverFilterImage(&same.img(), &same.img(), 4, 3, BO_CYCLIC), 0);
    EXPECT_TRUE(piximg_test::SameSamples(same.img(), separate.img()));
  }
  {
    SCOPED_TRACE("destination two rows below the source in one buffer");
    TestImage both(TYP_UINT8, 41, 35, 1);
    for (int y = 0; y < 33; ++y) std::copy_n(RowPtr(img.img(), y), 41, RowPtr(both.img(), y));
    PixImg src{}, dst{};
    ASSERT_EQ(piximg::GetRegion(src, both.img(), 0, 0, 41, 33), 0);
    ASSERT_EQ(piximg::GetRegion(dst, both.img(), 0, 2, 41, 33), 0);
    ASSERT_EQ(AverFilterImage(&dst, &src, 4, 3, BO_CYCLIC), 0);
    EXPECT_TRUE(piximg_test::SameSamples(dst, separate.img()));
    EXPECT_TRUE(both.CanariesIntact());
  }
}

TEST(AverFilterImage, RefusalsLeaveTheDestination) {
  std::mt19937 rng(31);
  TestImage src(TYP_UINT8, 16, 12, 1), dst(TYP_UINT8, 16, 12, 1), low(TYP_UINT8, 16, 11, 1),
      words(TYP_INT16, 16, 12, 1), words_dst(TYP_INT16, 16, 12, 1), rgb(TYP_UINT8, 16, 12, 3);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    int wx, wy;
    int border;
    bool value;
    int code;
  } cases[] = {
      {"negative wing", &dst.img(), &src.img(), -1, 1, BO_REPEAT, false, -1},
      {"wing beyond exact 32-bit sums", &dst.img(), &src.img(), 8405024, 1, BO_REPEAT, false, -1},
      {"constant border without a value", &dst.img(), &src.img(), 1, 1, BO_CONSTANT, false, -1},
      {"heights differ", &dst.img(), &low.img(), 1, 1, BO_REPEAT, false, -1},
      {"channels differ", &dst.img(), &rgb.img(), 1, 1, BO_REPEAT, false, -1},
      {"types differ", &dst.img(), &words.img(), 1, 1, BO_REPEAT, false, -3},
      {"int16 has no kernel yet", &words_dst.img(), &words.img(), 1, 1, BO_REPEAT, false, -3},
      {"void border with a wing", &dst.img(), &src.img(), 0, 1, BO_VOID, false, -3},
      {"unknown border", &dst.img(), &src.img(), 1, 1, 9, false, -1},
      {"null source", &dst.img(), nullptr, 1, 1, BO_REPEAT, false, -1},
  };
  const std::uint8_t value = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(AverFilterImage(c.dst, c.src, c.wx, c.wy, static_cast<BorderOption>(c.border),
                              c.value ? &value : nullptr),
              c.code);
  }
  EXPECT_EQ(dst.Bytes(), before);
  // Without wings even the void border copies.
  ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), 0, 0, BO_VOID), 0);
  EXPECT_TRUE(piximg_test::SameSamples(dst.img(), src.img()));
}

}  // namespace
