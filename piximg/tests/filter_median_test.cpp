// piximg::FilterMedian on byte images: scipy's median_filter (BO_REPEAT,
// BO_IGNORE on a region of a larger image) and a NumPy model of the clipped
// window (BO_VOID) from a fixture, with wings equal and unequal, larger than
// the image too, one to three channels, in place and out; cv::medianBlur for
// equal wings; the worked examples; agreement with MedianFilterImage; the
// refusals, which write nothing.

#include "piximg/filter_median.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "piximg/internal/allocation_probe.h"
#include "piximg/rank_filters.h"
#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::MatOf;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;

int Filter(BorderOption border, PixImg& dst, const PixImg& src, int wx, int wy,
           const std::uint8_t* value = nullptr) {
  switch (border) {
    case BO_REPEAT: return piximg::FilterMedian<std::uint8_t, BO_REPEAT>(dst, src, wx, wy, value);
    case BO_VOID: return piximg::FilterMedian<std::uint8_t, BO_VOID>(dst, src, wx, wy, value);
    default: return piximg::FilterMedian<std::uint8_t, BO_IGNORE>(dst, src, wx, wy, value);
  }
}

struct ModelCase {
  int width, height, channels;
  BorderOption border;
  int wing_x, wing_y, big_width, big_height, x0, y0;
  std::vector<std::uint8_t> big, want;
};

std::vector<ModelCase> ReadModelCases() {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "median.bin",
                   std::ios::binary);
  std::vector<ModelCase> cases;
  std::int32_t head[10];
  while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
    ModelCase c{head[0], head[1], head[2], static_cast<BorderOption>(head[3]), head[4], head[5],
                head[6], head[7], head[8], head[9], {}, {}};
    c.big.resize(static_cast<std::size_t>(c.big_width) * c.big_height * c.channels);
    c.want.resize(static_cast<std::size_t>(c.width) * c.height * c.channels);
    in.read(reinterpret_cast<char*>(c.big.data()), static_cast<std::streamsize>(c.big.size()));
    in.read(reinterpret_cast<char*>(c.want.data()), static_cast<std::streamsize>(c.want.size()));
    cases.push_back(std::move(c));
  }
  return cases;
}

void Fill(PixImg& img, const std::vector<std::uint8_t>& v) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) Set<std::uint8_t>(img, y, x, c, v[i++]);
}

std::vector<std::uint8_t> Samples(const PixImg& img) {
  std::vector<std::uint8_t> v;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) v.push_back(Get<std::uint8_t>(img, y, x, c));
  return v;
}

TEST(FilterMedian, MatchesScipyAndTheClippedWindowModel) {
  const std::vector<ModelCase> cases = ReadModelCases();
  ASSERT_EQ(cases.size(), 21u);
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels
                                    << " border " << c.border << " wings " << c.wing_x << ","
                                    << c.wing_y);
    TestImage big(TYP_UINT8, c.big_width, c.big_height, c.channels, piximg_test::Layout::kBottomUp);
    Fill(big.img(), c.big);
    PixImg src{};
    MakeRegionView(src, big.img(), c.x0, c.y0, c.width, c.height, false);
    TestImage dst(TYP_UINT8, c.width, c.height, c.channels);
    ASSERT_EQ(Filter(c.border, dst.img(), src, c.wing_x, c.wing_y), 0);
    EXPECT_EQ(Samples(dst.img()), c.want);
    EXPECT_TRUE(dst.CanariesIntact());
    EXPECT_EQ(Samples(big.img()), c.big) << "the source is never written";
    // In place, its margins included.
    ASSERT_EQ(Filter(c.border, src, src, c.wing_x, c.wing_y), 0);
    EXPECT_EQ(Samples(src), c.want) << "in place";
    EXPECT_TRUE(big.CanariesIntact());
  }
}

TEST(FilterMedian, RepeatEqualsOpenCvAndMedianFilterImage) {
  std::mt19937 rng(83);
  for (const int channels : {1, 3})
    for (const int wing : {1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, wing " << wing);
      TestImage src(TYP_UINT8, 45, 31, channels), dst(TYP_UINT8, 45, 31, channels),
          other(TYP_UINT8, 45, 31, channels);
      src.FillRandom(rng);
      cv::Mat want;
      cv::medianBlur(MatOf(src.img()), want, 2 * wing + 1);
      ASSERT_EQ(Filter(BO_REPEAT, dst.img(), src.img(), wing, wing), 0);
      EXPECT_EQ(cv::norm(MatOf(dst.img()), want, cv::NORM_INF), 0.0);
      ASSERT_EQ(MedianFilterImage(&other.img(), &src.img(), wing, wing + 1, BO_REPEAT), 0);
      ASSERT_EQ(Filter(BO_REPEAT, dst.img(), src.img(), wing, wing + 1), 0);
      EXPECT_TRUE(SameSamples(dst.img(), other.img())) << "beside MedianFilterImage";
      // In place.
      ASSERT_EQ(Filter(BO_REPEAT, src.img(), src.img(), wing, wing), 0);
      EXPECT_EQ(cv::norm(MatOf(src.img()), want, cv::NORM_INF), 0.0) << "in place";
    }
}

TEST(FilterMedian, WorkedExamples) {
  TestImage src(TYP_UINT8, 3, 2, 1), dst(TYP_UINT8, 3, 2, 1);
  Fill(src.img(), {9, 1, 2, 9, 3, 4});
  // The third window of BO_VOID has lost both 9s: its four samples 1 2 3 4
  // give 3, the upper middle.
  ASSERT_EQ(Filter(BO_VOID, dst.img(), src.img(), 1, 1), 0);
  EXPECT_EQ(Samples(dst.img()), (std::vector<std::uint8_t>{9, 4, 3, 9, 4, 3}));
  ASSERT_EQ(Filter(BO_REPEAT, dst.img(), src.img(), 1, 1), 0);
  EXPECT_EQ(Samples(dst.img()), (std::vector<std::uint8_t>{9, 3, 2, 9, 4, 3}));
  // Wings 0 copy; a constant image stays.
  TestImage flat(TYP_UINT8, 6, 5, 2), out(TYP_UINT8, 6, 5, 2);
  Fill(flat.img(), std::vector<std::uint8_t>(60, 42));
  for (const BorderOption b : {BO_REPEAT, BO_VOID}) {
    ASSERT_EQ(Filter(b, out.img(), flat.img(), 3, 7), 0);
    EXPECT_TRUE(SameSamples(out.img(), flat.img()));
    ASSERT_EQ(Filter(b, out.img(), flat.img(), 0, 0), 0);
    EXPECT_TRUE(SameSamples(out.img(), flat.img()));
  }
}

// The median colour of the 21 x 21 neighbourhood of an image's centre, from a
// one-pixel region.
TEST(FilterMedian, IgnoredBorderOfOnePixel) {
  std::mt19937 rng(89);
  TestImage big(TYP_UINT8, 40, 30, 3), dst(TYP_UINT8, 1, 1, 3);
  big.FillRandom(rng);
  PixImg centre{};
  MakeRegionView(centre, big.img(), 20, 15, 1, 1, false);
  ASSERT_EQ(Filter(BO_IGNORE, dst.img(), centre, 10, 10), 0);
  for (int c = 0; c < 3; ++c) {
    std::vector<std::uint8_t> block;
    for (int y = 5; y <= 25; ++y)
      for (int x = 10; x <= 30; ++x) block.push_back(Get<std::uint8_t>(big.img(), y, x, c));
    std::nth_element(block.begin(), block.begin() + 220, block.end());
    EXPECT_EQ(Get<std::uint8_t>(dst.img(), 0, 0, c), block[220]) << "channel " << c;
  }
  EXPECT_TRUE(dst.CanariesIntact());
}

TEST(FilterMedian, RefusalsWriteNothing) {
  std::mt19937 rng(97);
  TestImage src(TYP_UINT8, 12, 9, 1), dst(TYP_UINT8, 12, 9, 1), words(TYP_UINT16, 12, 9, 1),
      rgb(TYP_UINT8, 12, 9, 3), wide(TYP_UINT8, 12, 9, 17), wide_dst(TYP_UINT8, 12, 9, 17),
      low(TYP_UINT8, 12, 8, 1), tall(TYP_UINT8, 12, 10, 1);
  for (TestImage* t : {&src, &dst, &words, &rgb, &wide, &wide_dst, &low, &tall}) t->FillRandom(rng);
  piximg::ImageGuard block;
  const PixImg proto{TYP_UINT8, 12, 16, 1, 0, 0, nullptr, nullptr};
  ASSERT_EQ(piximg::ClonePrototype(block.get(), proto), 0);
  PixImg corner{}, upper{}, lower{};
  ASSERT_EQ(piximg::GetRegion(corner, block.get(), 1, 1, 10, 8), 0);
  MakeRegionView(upper, tall.img(), 0, 0, 12, 9, false);
  MakeRegionView(lower, tall.img(), 0, 1, 12, 9, false);
  const std::uint8_t value = 7;
  const std::vector<std::uint8_t> before = dst.Bytes(), tall_before = tall.Bytes();
  struct Case {
    const char* shows;
    BorderOption border;
    PixImg* dst;
    const PixImg* src;
    int wx, wy;
    const std::uint8_t* value;
    int code;
  } cases[] = {
      {"a border value", BO_REPEAT, &dst.img(), &src.img(), 1, 1, &value, -1},
      {"a border value under BO_VOID", BO_VOID, &dst.img(), &src.img(), 1, 1, &value, -1},
      {"uint16 samples", BO_REPEAT, &dst.img(), &words.img(), 1, 1, nullptr, -1},
      {"a negative wing", BO_VOID, &dst.img(), &src.img(), 1, -1, nullptr, -1},
      {"channel counts differ", BO_REPEAT, &dst.img(), &rgb.img(), 1, 1, nullptr, -1},
      {"heights differ", BO_REPEAT, &dst.img(), &low.img(), 1, 1, nullptr, -1},
      {"a window of 2^31 positions", BO_REPEAT, &dst.img(), &src.img(), 40000, 40000, nullptr, -1},
      {"BO_IGNORE without the margin", BO_IGNORE, &dst.img(), &corner, 2, 1, nullptr, -1},
      {"partial overlap", BO_REPEAT, &lower, &upper, 1, 1, nullptr, -1},
      {"17 channels", BO_REPEAT, &wide_dst.img(), &wide.img(), 1, 1, nullptr, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(Filter(c.border, *c.dst, *c.src, c.wx, c.wy, c.value), c.code);
  }
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_EQ(tall.Bytes(), tall_before);
  // Inside its block the margin of one is accepted (dst of the region's size).
  TestImage small(TYP_UINT8, 10, 8, 1);
  EXPECT_EQ(Filter(BO_IGNORE, small.img(), corner, 1, 1), 0);
  // An allocation refused for the copy of an in-place call.
  piximg_testing::FailAllocationsAfter(0);
  EXPECT_EQ(Filter(BO_REPEAT, src.img(), src.img(), 2, 2), -2);
  EXPECT_EQ(Filter(BO_IGNORE, upper, upper, 0, 1), -2);
  piximg_testing::FailAllocationsAfter(-1);
  EXPECT_EQ(tall.Bytes(), tall_before);
}

}  // namespace
