// Channel averaging: worked pixels, random images of 1 to 257 channels
// against floor((S + C / 2) / C) computed plainly, every sum of a few channel
// counts, in-place and overlapping destinations, refusals with canaries, and
// the geometries of the 8-bit driver underneath.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

constexpr auto Average = piximg::ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>;

// floor((S + floor(C / 2)) / C) for every pixel, from the definition.
::testing::AssertionResult IsChannelMean(const PixImg& dst, const PixImg& src) {
  const int c = src.channels;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      unsigned sum = 0;
      for (int j = 0; j < c; ++j) sum += static_cast<unsigned>(GetSample(src, y, x, j));
      const unsigned want = (sum + c / 2) / c;
      if (GetSample(dst, y, x, 0) != want)
        return ::testing::AssertionFailure() << "(" << y << ", " << x << ") sum " << sum
                                             << ": " << GetSample(dst, y, x, 0) << " vs " << want;
    }
  return ::testing::AssertionSuccess();
}

TEST(ReduceChannels, WorkedPixels) {
  const struct {
    std::vector<std::uint8_t> pixel;
    unsigned mean;
  } cases[] = {
      {{10, 20, 31}, 20}, {{0, 0, 1}, 0},         {{0, 1, 1}, 1},        {{1, 2}, 2},
      {{0, 1}, 1},        {{0, 0}, 0},            {{255, 255, 255, 255}, 255},
      {{1, 0, 0, 0}, 0},  {{1, 1, 0, 0}, 1},      {{1, 1, 1, 2}, 1},     {{1, 1, 2, 2}, 2},
      {{77}, 77},
  };
  ForBothVectorPaths([&] {
    for (const auto& c : cases) {
      const int n = static_cast<int>(c.pixel.size());
      SCOPED_TRACE(n);
      // The pixel repeated over a row long enough for the vector steps.
      TestImage src(TYP_UINT8, 40, 2, n), dst(TYP_UINT8, 40, 2, 1);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40; ++x)
          for (int j = 0; j < n; ++j) SetSample(src.img(), y, x, j, c.pixel[j]);
      ASSERT_EQ(Average(&dst.img(), &src.img()), 0);
      for (int x = 0; x < 40; ++x) EXPECT_EQ(GetSample(dst.img(), 1, x, 0), c.mean) << x;
    }
  });
}

TEST(ReduceChannels, RandomImagesMatchTheDefinition) {
  std::mt19937 rng(11);
  const int channel_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 100, 255, 256, 257};
  const int sizes[][2] = {{1, 1}, {31, 3}, {33, 17}, {67, 5}, {5, 40}};
  ForBothVectorPaths([&] {
    for (int c : channel_counts)
      for (const auto& s : sizes)
        for (Layout layout : {Layout::kTight, Layout::kPadded, Layout::kBottomUp}) {
          SCOPED_TRACE(testing::Message() << c << " channels, " << s[0] << "x" << s[1] << " "
                                          << LayoutName(layout));
          TestImage src(TYP_UINT8, s[0], s[1], c, layout, 1);
          TestImage dst(TYP_UINT8, s[0], s[1], 1, layout, 2);
          src.FillRandom(rng);
          const auto before = src.Bytes();
          ASSERT_EQ(Average(&dst.img(), &src.img()), 0);
          EXPECT_TRUE(IsChannelMean(dst.img(), src.img()));
          EXPECT_TRUE(dst.CanariesIntact());
          EXPECT_EQ(src.Bytes(), before);
        }
  });
}

// Wide images are averaged in bands of rows; the last band is a partial one.
TEST(ReduceChannels, WideImagesInSeveralBands) {
  std::mt19937 rng(15);
  ForBothVectorPaths([&] {
    for (int c : {2, 4, 5}) {
      SCOPED_TRACE(c);
      TestImage src(TYP_UINT8, 3001, 37, c, Layout::kBottomUp);
      TestImage dst(TYP_UINT8, 3001, 37, 1, Layout::kPadded);
      src.FillRandom(rng);
      ASSERT_EQ(Average(&dst.img(), &src.img()), 0);
      EXPECT_TRUE(IsChannelMean(dst.img(), src.img()));
      EXPECT_TRUE(dst.CanariesIntact());
    }
  });
}

// Every channel sum from 0 to 255 * C, including the sums of 257 channels
// whose rounding term passes 16 bits.
TEST(ReduceChannels, EverySumOfSelectedChannelCounts) {
  ForBothVectorPaths([] {
    for (int c : {2, 3, 4, 5, 7, 16, 17, 100, 255, 256, 257}) {
      SCOPED_TRACE(c);
      const int sums = 255 * c + 1;
      const int width = 256;
      const int height = (sums + width - 1) / width;
      TestImage src(TYP_UINT8, width, height, c, Layout::kPadded);
      TestImage dst(TYP_UINT8, width, height, 1, Layout::kPadded);
      for (int i = 0; i < width * height; ++i) {
        std::uint8_t* pixel =
            RowPtr(src.img(), i / width) + static_cast<std::size_t>(i % width) * c;
        int rest = i < sums ? i : sums - 1;
        for (int j = 0; j < c; ++j) {
          pixel[j] = static_cast<std::uint8_t>(rest > 255 ? 255 : rest);
          rest -= pixel[j];
        }
      }
      ASSERT_EQ(Average(&dst.img(), &src.img()), 0);
      for (int i = 0; i < sums; ++i)
        ASSERT_EQ(RowPtr(dst.img(), i / width)[i % width], (i + c / 2) / c) << "sum " << i;
      EXPECT_TRUE(dst.CanariesIntact());
    }
  });
}

TEST(ReduceChannels, OneChannelIsCopied) {
  std::mt19937 rng(12);
  TestImage src(TYP_UINT8, 23, 9, 1, Layout::kBottomUp), dst(TYP_UINT8, 23, 9, 1);
  src.FillRandom(rng);
  ASSERT_EQ(Average(&dst.img(), &src.img()), 0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
  EXPECT_TRUE(dst.CanariesIntact());
  // The image onto itself stays as it is.
  const auto before = src.Bytes();
  ASSERT_EQ(Average(&src.img(), &src.img()), 0);
  EXPECT_EQ(src.Bytes(), before);
}

// A grey destination laid over the first bytes of each RGB row (same first
// row and stride) is written from a copy of the source.
TEST(ReduceChannels, DestinationOverTheSourceRows) {
  std::mt19937 rng(13);
  ForBothVectorPaths([&] {
    for (int c : {3, 4}) {
      TestImage src(TYP_UINT8, 50, 7, c);
      src.FillRandom(rng);
      TestImage expected(TYP_UINT8, 50, 7, 1);
      ASSERT_EQ(Average(&expected.img(), &src.img()), 0);
      PixImg over = src.img();
      over.channels = 1;
      ASSERT_EQ(Average(&over, &src.img()), 0);
      EXPECT_TRUE(SameSamples(over, expected.img())) << c;
      EXPECT_TRUE(src.CanariesIntact());
    }
  });
}

TEST(ReduceChannels, RefusalsLeaveTheDestination) {
  std::mt19937 rng(14);
  TestImage rgb(TYP_UINT8, 12, 6, 3), grey(TYP_UINT8, 12, 6, 1);
  TestImage real(TYP_REAL32, 12, 6, 1), rgb_dst(TYP_UINT8, 12, 6, 3);
  TestImage narrow(TYP_UINT8, 11, 6, 1), short_(TYP_UINT8, 12, 5, 1);
  TestImage real_src(TYP_REAL32, 12, 6, 3), wide(TYP_UINT8, 12, 6, 258);
  for (TestImage* t : {&rgb, &grey, &real, &rgb_dst, &narrow, &short_, &real_src, &wide})
    t->FillRandom(rng);
  PixImg unallocated = grey.img();
  unallocated.p_zero_line = nullptr;
  PixImg shifted = rgb.img();  // one byte into the first row, the source's stride
  shifted.channels = 1;
  shifted.p_zero_line += 1;
  const struct {
    const char* what;
    PixImg* dst;
    const PixImg* src;
  } cases[] = {
      {"null destination", nullptr, &rgb.img()},
      {"null source", &grey.img(), nullptr},
      {"destination not allocated", &unallocated, &rgb.img()},
      {"source not allocated", &grey.img(), &unallocated},
      {"real destination", &real.img(), &rgb.img()},
      {"three-channel destination", &rgb_dst.img(), &rgb.img()},
      {"real source", &grey.img(), &real_src.img()},
      {"narrower destination", &narrow.img(), &rgb.img()},
      {"shorter destination", &short_.img(), &rgb.img()},
      {"258 channels", &grey.img(), &wide.img()},
      {"partial overlap", &shifted, &rgb.img()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::uint8_t>> before;
    for (TestImage* t : {&rgb, &grey, &real, &rgb_dst, &narrow, &short_})
      before.push_back(t->Bytes());
    EXPECT_EQ(Average(c.dst, c.src), -1);
    std::size_t k = 0;
    for (TestImage* t : {&rgb, &grey, &real, &rgb_dst, &narrow, &short_})
      EXPECT_EQ(t->Bytes(), before[k++]);
  }
}

// The unchecked 8-bit driver behind the averaging takes every geometry:
// uneven factors, factors above 257 (exact 32-bit sums), several channels,
// enlargements.
TEST(ScaleImagePixel8, TakesEveryGeometry) {
  TestImage src(TYP_UINT8, 12, 4, 1), dst(TYP_UINT8, 5, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) SetSample(src.img(), y, x, 0, 10 * x);
  ASSERT_EQ(ScaleImagePixel8(dst.img(), src.img()), 0);
  // 12 columns to 5 in groups of 2, 3, 2, 3, 2: means 5, 30, 55, 80, 105.
  const unsigned means[] = {5, 30, 55, 80, 105};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(GetSample(dst.img(), 3, x, 0), means[x]);

  TestImage wide(TYP_UINT8, 258 * 2, 1, 1), two(TYP_UINT8, 2, 1, 1);
  for (int x = 0; x < 516; ++x) SetSample(wide.img(), 0, x, 0, x < 258 ? 255 : (x % 2));
  ASSERT_EQ(ScaleImagePixel8(two.img(), wide.img()), 0);
  EXPECT_EQ(GetSample(two.img(), 0, 0, 0), 255u);
  EXPECT_EQ(GetSample(two.img(), 0, 1, 0), 1u);  // 129 / 258 rounds half up

  TestImage rgb(TYP_UINT8, 2, 1, 3), big(TYP_UINT8, 4, 2, 3);
  for (int c = 0; c < 3; ++c) {
    SetSample(rgb.img(), 0, 0, c, c);
    SetSample(rgb.img(), 0, 1, c, 100 + c);
  }
  ASSERT_EQ(ScaleImagePixel8(big.img(), rgb.img()), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(GetSample(big.img(), y, x, c), (x < 2 ? 0u : 100u) + c);
  EXPECT_TRUE(big.CanariesIntact());
}

}  // namespace
