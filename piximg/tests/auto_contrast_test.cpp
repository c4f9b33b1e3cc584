// AutoContrastImage and AutoContrastImageEx: the worked cases, a model that
// finds the quantile positions from the sorted samples, the result histogram
// against a count of the result, the step mode, and the refusals.

#include "piximg/auto_contrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/grey_pictures.h"

namespace {

using piximg_test::GreyPicture;
using piximg_test::Layout;
using piximg_test::TestImage;

std::vector<std::uint32_t> HistogramOf(const PixImg& img) {
  std::vector<std::uint32_t> h(256, 0);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) ++h[RowPtr(img, y)[x]];
  return h;
}

void Fill(PixImg& img, std::uint8_t v) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) RowPtr(img, y)[x] = v;
}

// Each sample value v stands for [v, v + 1), its samples spread evenly over
// it in sorted order: sample number i (0-based) of the sorted image covers
// [v + r / n_v, v + (r + 1) / n_v) with r its rank among the samples equal to v.
struct Quantiles {
  double low, high;
};
Quantiles ModelQuantiles(std::vector<std::uint8_t> samples, std::size_t nb, std::size_t nw) {
  std::sort(samples.begin(), samples.end());
  const auto start = [&](std::size_t i) {
    const std::uint8_t v = samples[i];
    const auto first = std::lower_bound(samples.begin(), samples.end(), v) - samples.begin();
    const auto count =
        std::upper_bound(samples.begin(), samples.end(), v) - samples.begin() - first;
    return v + static_cast<double>(i - first) / count;
  };
  const auto end = [&](std::size_t i) {
    const std::uint8_t v = samples[i];
    const auto first = std::lower_bound(samples.begin(), samples.end(), v) - samples.begin();
    const auto count =
        std::upper_bound(samples.begin(), samples.end(), v) - samples.begin() - first;
    return v + static_cast<double>(i - first + 1) / count;
  };
  return {start(nb), end(samples.size() - nw - 1)};
}

TEST(AutoContrastImage, WorkedCases) {
  TestImage img(TYP_UINT8, 9, 5, 1), dst(TYP_UINT8, 9, 5, 1);
  {
    SCOPED_TRACE("one value stretches to the middle");
    Fill(img.img(), 77);
    ASSERT_EQ(AutoContrastImage(&dst.img(), &img.img(), 0, 0), 0);
    EXPECT_EQ(HistogramOf(dst.img())[128], 45u);
  }
  {
    SCOPED_TRACE("one value, gain 2 bound at the top: 254.5 rounds up");
    ASSERT_EQ(AutoContrastImage(&dst.img(), &img.img(), 0, 0, 1, 2), 0);
    EXPECT_EQ(HistogramOf(dst.img())[255], 45u);
  }
  {
    SCOPED_TRACE("every value equally often is left as it is");
    TestImage ramp(TYP_UINT8, 256, 3, 1), out(TYP_UINT8, 256, 3, 1);
    for (int y = 0; y < 3; ++y)
      for (int v = 0; v < 256; ++v) RowPtr(ramp.img(), y)[v] = static_cast<std::uint8_t>(v);
    ASSERT_EQ(AutoContrastImage(&out.img(), &ramp.img(), 0, 0), 0);
    EXPECT_TRUE(piximg_test::SameSamples(out.img(), ramp.img()));
  }
  {
    SCOPED_TRACE("a cut above 255 makes every pixel 0");
    // One 0 and four 255s; 3 pixels black, 2 white: the black quantile lies
    // at 255.5, past the centre of every pixel.
    TestImage five(TYP_UINT8, 5, 1, 1), out(TYP_UINT8, 5, 1, 1);
    Fill(five.img(), 255);
    RowPtr(five.img(), 0)[2] = 0;
    std::vector<std::uint32_t> result(256, 9);
    const std::vector<std::uint32_t> h = HistogramOf(five.img());
    ASSERT_EQ(AutoContrastImageEx(&out.img(), &five.img(), result.data(), h.data(), 0.6, 0.4, -1,
                                  -1),
              0);
    EXPECT_EQ(HistogramOf(out.img())[0], 5u);
    EXPECT_EQ(result, HistogramOf(out.img()));
  }
  std::mt19937 rng(3);
  img.FillRandom(rng);
  const std::vector<std::uint32_t> h = HistogramOf(img.img());
  std::vector<std::uint32_t> out_hist(256, 9);
  {
    SCOPED_TRACE("everything saturated black");
    ASSERT_EQ(AutoContrastImageEx(&dst.img(), &img.img(), out_hist.data(), h.data(), 1, 0, -1, -1),
              0);
    EXPECT_EQ(HistogramOf(dst.img())[0], 45u);
    EXPECT_EQ(out_hist[0], 45u);
    EXPECT_EQ(out_hist[255], 0u);
  }
  {
    SCOPED_TRACE("everything saturated white");
    ASSERT_EQ(AutoContrastImageEx(&dst.img(), &img.img(), out_hist.data(), h.data(), 0, 1, -1, -1),
              0);
    EXPECT_EQ(HistogramOf(dst.img())[255], 45u);
    EXPECT_EQ(out_hist[255], 45u);
    EXPECT_EQ(out_hist[0], 0u);
  }
}

// Saturations that cover every pixel leave a step: the pixels whose centre
// v + 0.5 lies at or below the black quantile become 0, the others 255.
TEST(AutoContrastImageEx, StepWhenTheSaturationsCoverEveryPixel) {
  std::mt19937 rng(8);
  for (int trial = 0; trial < 30; ++trial) {
    const GreyPicture p = piximg_test::NaturalPicture(40, 25, 100 + trial);
    TestImage src(TYP_UINT8, 40, 25, 1), dst(TYP_UINT8, 40, 25, 1);
    piximg_test::CopyInto(src.img(), p);
    const std::vector<std::uint32_t> h = HistogramOf(src.img());
    const std::size_t nb = rng() % 1000, nw = 1000 - nb;
    const double sb = nb / 1000.0, sw = nw / 1000.0;
    std::vector<std::uint32_t> out_hist(256);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " black " << nb);
    ASSERT_EQ(AutoContrastImageEx(&dst.img(), &src.img(), out_hist.data(), h.data(), sb, sw, -1,
                                  -1),
              0);
    std::vector<std::uint8_t> samples = p.pixels;
    const double low = nb == 1000 ? 255.5
                                  : (nb == 0 ? -0.5 : ModelQuantiles(samples, nb, 0).low);
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 40; ++x) {
        const int v = p.at(y, x);
        ASSERT_EQ(RowPtr(dst.img(), y)[x], v + 0.5 <= low ? 0 : 255) << "value " << v;
      }
    EXPECT_EQ(out_hist, HistogramOf(dst.img()));
  }
}

// Every pixel but the saturated ones falls on the line through the quantile
// positions; the model rounds in double precision, so values within a hair
// of a half may differ by one.
TEST(AutoContrastImageEx, StretchFollowsTheSortedSampleQuantiles) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 40; ++trial) {
    const GreyPicture p = piximg_test::NaturalPicture(53, 31, 200 + trial);
    TestImage src(TYP_UINT8, 53, 31, 1, Layout::kBottomUp), dst(TYP_UINT8, 53, 31, 1);
    piximg_test::CopyInto(src.img(), p);
    const std::vector<std::uint32_t> h = HistogramOf(src.img());
    const std::size_t n = p.pixels.size();
    const double sb = (rng() % 100) / 1000.0, sw = (rng() % 100) / 1000.0;
    const double ma = trial % 3 == 0 ? 1.0 + (rng() % 40) / 10.0 : -1;
    const double bp = (rng() % 11) / 10.0;
    const std::size_t nb = static_cast<std::size_t>(sb * n + 0.5),
                      nw = static_cast<std::size_t>(sw * n + 0.5);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " sb " << sb << " sw " << sw
                                    << " ma " << ma << " bp " << bp);
    std::vector<std::uint32_t> out_hist(256);
    ASSERT_EQ(AutoContrastImageEx(&dst.img(), &src.img(), out_hist.data(), h.data(), sb, sw, bp,
                                  ma),
              0);
    const Quantiles q = ModelQuantiles(p.pixels, nb, nw);
    const double range = q.high - q.low;
    double gain = 256 / range;
    if (ma > 0 && gain > ma) gain = ma;
    const double spare = ma > 0 ? (256 - gain * range) * bp : 0;
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 53; ++x) {
        const int v = p.at(y, x);
        const double exact = spare + (v + 0.5 - q.low) * gain - 0.5;
        const double clamped = std::clamp(exact, 0.0, 255.0);
        const int got = RowPtr(dst.img(), y)[x];
        if (std::fabs(clamped - std::floor(clamped) - 0.5) > 1e-3)
          ASSERT_EQ(got, static_cast<int>(std::floor(clamped + 0.5))) << "value " << v;
        else
          ASSERT_NEAR(got, clamped, 0.501) << "value " << v;
      }
    EXPECT_EQ(out_hist, HistogramOf(dst.img()));
  }
}

TEST(AutoContrastImage, InPlaceEqualsSeparateDestination) {
  const GreyPicture p = piximg_test::NaturalPicture(70, 40, 5);
  TestImage img(TYP_UINT8, 70, 40, 1), separate(TYP_UINT8, 70, 40, 1);
  piximg_test::CopyInto(img.img(), p);
  ASSERT_EQ(AutoContrastImage(&separate.img(), &img.img(), 0.05, 0.5), 0);
  ASSERT_EQ(AutoContrastImage(&img.img(), &img.img(), 0.05, 0.5), 0);
  EXPECT_TRUE(piximg_test::SameSamples(img.img(), separate.img()));
}

TEST(AutoContrastImage, RefusalsAndEmptyImages) {
  std::mt19937 rng(4);
  TestImage src(TYP_UINT8, 12, 9, 1), dst(TYP_UINT8, 12, 9, 1), rgb(TYP_UINT8, 12, 9, 3),
      rgb_dst(TYP_UINT8, 12, 9, 3), real(TYP_REAL32, 12, 9, 1), real_dst(TYP_REAL32, 12, 9, 1),
      other(TYP_UINT8, 11, 9, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    double sb, sw, bp, ma;
    int code;
  } cases[] = {
      {"saturations above all pixels", &dst.img(), &src.img(), 0.6, 0.5, -1, -1, -1},
      {"binding point outside [0, 1] with a gain cap", &dst.img(), &src.img(), 0, 0, 1.5, 2, -1},
      {"negative saturation", &dst.img(), &src.img(), -0.1, 0, -1, -1, -1},
      {"NaN saturation", &dst.img(), &src.img(), std::nan(""), 0, -1, -1, -1},
      {"huge saturation", &dst.img(), &src.img(), 1e12, 0, -1, -1, -1},
      {"three channels", &rgb_dst.img(), &rgb.img(), 0, 0, -1, -1, -3},
      {"real samples", &real_dst.img(), &real.img(), 0, 0, -1, -1, -3},
      {"formats differ", &dst.img(), &other.img(), 0, 0, -1, -1, -1},
      {"null source", &dst.img(), nullptr, 0, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(AutoContrastImage(c.dst, c.src, c.sb, c.sw, c.bp, c.ma), c.code);
    const std::vector<std::uint32_t> h(256, 1);
    EXPECT_EQ(AutoContrastImageEx(c.dst, c.src, nullptr, h.data(), c.sb, c.sw, c.bp, c.ma),
              c.code);
  }
  EXPECT_EQ(AutoContrastImageEx(&dst.img(), &src.img(), nullptr, nullptr, 0, 0, -1, -1), -1);
  // No pixel counted in the histogram handed in.
  const std::vector<std::uint32_t> empty(256, 0);
  EXPECT_EQ(AutoContrastImageEx(&dst.img(), &src.img(), nullptr, empty.data(), 0, 0, -1, -1), -1);
  EXPECT_EQ(dst.Bytes(), before);
  {
    SCOPED_TRACE("without a gain cap any binding point is accepted");
    EXPECT_EQ(AutoContrastImage(&dst.img(), &src.img(), 0, 0, 1.5, -1), 0);
  }
  {
    SCOPED_TRACE("zero width: nothing written, not even the histogram");
    PixImg flat = dst.img(), flat_src = src.img();
    flat.width = flat_src.width = 0;
    std::vector<std::uint32_t> out_hist(256, 7);
    const std::vector<std::uint32_t> h(256, 1);
    const std::vector<std::uint8_t> kept = dst.Bytes();
    EXPECT_EQ(AutoContrastImageEx(&flat, &flat_src, out_hist.data(), h.data(), 0, 0, -1, -1), 0);
    EXPECT_EQ(AutoContrastImage(&flat, &flat_src, 0, 0), 0);
    EXPECT_EQ(out_hist, std::vector<std::uint32_t>(256, 7));
    EXPECT_EQ(dst.Bytes(), kept);
  }
}

}  // namespace
