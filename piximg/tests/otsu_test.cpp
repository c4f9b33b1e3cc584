// ComputeOtsuLevel and BinarizeOtsuImage: the worked cases, a model that
// evaluates the criterion split by split from its definition, OpenCV's
// threshold(THRESH_OTSU) on photographs and synthetic histograms, and the
// refusals.

#include "piximg/otsu.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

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

PixImg HistogramImage(std::vector<std::uint32_t>& bins) {
  PixImg h{};
  h.scalar_type = TYP_UINT32;
  h.height = 1;
  h.width = static_cast<int>(bins.size());
  h.channels = 1;
  h.stride = static_cast<int>(bins.size() * 4);
  h.p_zero_line = reinterpret_cast<std::uint8_t*>(bins.data());
  return h;
}

// The criterion of split i written from its definition: class weights and
// means summed bin by bin in long double.
long double Criterion(const std::vector<std::uint32_t>& h, int i, bool unbalanced) {
  long double w0 = 0, w1 = 0, s0 = 0, s1 = 0, sq = 0;
  for (int k = 0; k < static_cast<int>(h.size()); ++k) {
    (k < i ? w0 : w1) += h[k];
    (k < i ? s0 : s1) += static_cast<long double>(k) * h[k];
    sq += static_cast<long double>(k) * k * h[k];
  }
  const long double n = w0 + w1, m0 = s0 / w0, m1 = s1 / w1, d = m0 - m1;
  const long double between = d * d * w0 * w1;
  if (!unbalanced) return between;
  const long double mean = (s0 + s1) / n, variance = sq / n - mean * mean;
  const long double p0 = w0 / n, p1 = w1 / n;
  return p0 * std::log(p0) + p1 * std::log(p1) - std::log(variance - between / (n * n));
}

struct ModelSplits {
  int left = -1, right = -1;
  long double best = 0;
};

// Splits whose criterion reaches the maximum (to a relative 1e-12, which
// separates real differences from rounding).
ModelSplits BestSplits(const std::vector<std::uint32_t>& h, int first, int last, bool unbalanced) {
  int lo = -1, hi = -1;
  for (int k = 0; k < static_cast<int>(h.size()); ++k)
    if (h[k] != 0) {
      if (lo < 0) lo = k;
      hi = k;
    }
  ModelSplits m;
  std::vector<long double> value(h.size() + 1, 0);
  bool any = false;
  for (int i = std::max(first, lo + 1); i <= std::min(last, hi); ++i) {
    value[i] = Criterion(h, i, unbalanced);
    if (!any || value[i] > m.best) m.best = value[i];
    any = true;
  }
  if (!any) return m;
  const long double tolerance = 1e-12L * std::fabs(m.best);
  for (int i = std::max(first, lo + 1); i <= std::min(last, hi); ++i)
    if (value[i] >= m.best - tolerance) {
      if (m.left < 0) m.left = i;
      m.right = i;
    }
  return m;
}

TEST(ComputeOtsuLevel, WorkedCases) {
  {
    SCOPED_TRACE("two equal peaks at 50 and 200: every split between them is best");
    std::vector<std::uint32_t> bins(256, 0);
    bins[50] = bins[200] = 1000;
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, 0, 255), 0);
    EXPECT_EQ(level.level_left, 51);
    EXPECT_EQ(level.level_right, 200);
    EXPECT_EQ(level.level, 125);
    EXPECT_DOUBLE_EQ(level.between_variance, 75.0 * 75.0);
    EXPECT_NEAR(level.within_variance, 0.0, 1e-6);
  }
  {
    SCOPED_TRACE("one non-empty bin: the first bin and no variance");
    std::vector<std::uint32_t> bins(256, 0);
    bins[77] = 5;
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, 3, 250), 0);
    EXPECT_EQ(level.level, 3);
    EXPECT_EQ(level.level_left, 3);
    EXPECT_EQ(level.level_right, 250);
    EXPECT_EQ(level.between_variance, 0.0);
    EXPECT_EQ(level.within_variance, 0.0);
  }
  {
    SCOPED_TRACE("no split in the bin range: level 0, all variance within");
    std::vector<std::uint32_t> bins(256, 0);
    bins[150] = bins[200] = 10;
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, 0, 100), 0);
    EXPECT_EQ(level.level, 0);
    EXPECT_EQ(level.level_left, 0);
    EXPECT_EQ(level.level_right, 0);
    EXPECT_EQ(level.between_variance, 0.0);
    EXPECT_DOUBLE_EQ(level.within_variance, 625.0);
  }
  {
    SCOPED_TRACE("the rounded mean is moved into the best splits");
    std::vector<std::uint32_t> bins(256, 0);
    bins[10] = 1000;
    bins[20] = 1000;
    bins[250] = 10;
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, 0, 255), 0);
    const ModelSplits m = BestSplits(bins, 0, 255, false);
    EXPECT_EQ(level.level_left, m.left);
    EXPECT_EQ(level.level_right, m.right);
    EXPECT_EQ(level.level, m.left);  // the mean (16.1) lies below the splits
  }
}

TEST(ComputeOtsuLevel, MatchesTheCriterionModel) {
  std::mt19937 rng(44);
  for (int trial = 0; trial < 60; ++trial) {
    const int width = trial % 3 == 0 ? 64 : 256;
    std::vector<std::uint32_t> bins(width, 0);
    // Two or three bumps of random weight, sometimes with empty gaps.
    const int bumps = 2 + trial % 2;
    for (int b = 0; b < bumps; ++b) {
      std::normal_distribution<double> at(rng() % width, 1 + rng() % (width / 8));
      const int samples = 50 + rng() % 5000;
      for (int s = 0; s < samples; ++s) {
        const long v = std::lround(at(rng));
        if (v >= 0 && v < width) ++bins[v];
      }
    }
    if (trial % 4 == 1)
      for (int k = 0; k < width; k += 3) bins[k] = 0;
    const int first = trial % 5 == 0 ? 5 : 0, last = trial % 7 == 0 ? width - 9 : width - 1;
    const bool unbalanced = trial % 2 == 1;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, first, last, unbalanced), 0);
    const ModelSplits m = BestSplits(bins, first, last, unbalanced);
    ASSERT_GE(m.left, 0);
    EXPECT_EQ(level.level_left, m.left);
    EXPECT_EQ(level.level_right, m.right);
    EXPECT_GE(level.level, level.level_left);
    EXPECT_LE(level.level, level.level_right);
    long double n = 0, s = 0, sq = 0;
    for (int k = 0; k < width; ++k) {
      n += bins[k];
      s += static_cast<long double>(k) * bins[k];
      sq += static_cast<long double>(k) * k * bins[k];
    }
    const long double variance = sq / n - (s / n) * (s / n);
    const long double between = Criterion(bins, level.level_left, false) / (n * n);
    EXPECT_NEAR(level.between_variance, static_cast<double>(between), 1e-9 * variance);
    EXPECT_NEAR(level.within_variance, static_cast<double>(variance - between), 1e-9 * variance);
  }
}

// OpenCV splits after its threshold T (samples above T are the upper class),
// so its split index is T + 1.
int OpenCvSplit(const GreyPicture& p, cv::Mat* out = nullptr) {
  cv::Mat dst;
  const double t = cv::threshold(p.Mat(), dst, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (out != nullptr) *out = dst;
  return static_cast<int>(t) + 1;
}

TEST(BinarizeOtsuImage, AgreesWithOpenCvOnPhotographs) {
  std::vector<GreyPicture> pictures;
  for (const char* path : piximg_test::kPhotographs) {
    pictures.push_back(piximg_test::ReadPgm(path));
    ASSERT_GT(pictures.back().width, 0) << path;
  }
  for (unsigned seed = 1; seed <= 6; ++seed)
    pictures.push_back(piximg_test::NaturalPicture(211, 157, seed));
  int index = 0;
  for (const GreyPicture& p : pictures) {
    SCOPED_TRACE(testing::Message() << "picture " << index++);
    cv::Mat cv_mask;
    const int split = OpenCvSplit(p, &cv_mask);
    std::vector<std::uint32_t> bins(256, 0);
    for (const std::uint8_t v : p.pixels) ++bins[v];
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, 0, 255), 0);
    // The first best split is OpenCV's; the later ones lie across empty bins
    // (the grey granite has gaps), where every threshold makes the same mask.
    EXPECT_EQ(level.level_left, split);
    for (int v = level.level_left; v < level.level_right; ++v) EXPECT_EQ(bins[v], 0u);

    TestImage src(TYP_UINT8, p.width, p.height, 1, Layout::kBottomUp);
    TestImage dst(TYP_UINT8, p.width, p.height, 1);
    piximg_test::CopyInto(src.img(), p);
    ASSERT_EQ(BinarizeOtsuImage(&dst.img(), &src.img(), false), 0);
    const GreyPicture ours = piximg_test::PictureOf(dst.img());
    EXPECT_EQ(cv::countNonZero(ours.Mat() != cv_mask), 0);
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

TEST(ComputeOtsuLevel, AgreesWithOpenCvOnSyntheticHistograms) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    // A picture drawn from two or three weighted bumps; some with gaps.
    GreyPicture p;
    p.width = 200;
    p.height = 50;
    std::vector<std::normal_distribution<double>> bumps;
    for (int b = 0; b < 2 + trial % 2; ++b)
      bumps.emplace_back(20 + rng() % 216, 2 + rng() % 30);
    std::discrete_distribution<int> pick({1.0 + rng() % 10, 1.0 + rng() % 10, 1.0 + rng() % 10});
    for (int k = 0; k < p.width * p.height; ++k) {
      long v = std::lround(bumps[pick(rng) % bumps.size()](rng));
      v = std::clamp(v, 0L, 255L);
      if (trial % 3 == 0) v &= ~3L;  // empty bins between the used ones
      p.pixels.push_back(static_cast<std::uint8_t>(v));
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const int split = OpenCvSplit(p);
    std::vector<std::uint32_t> bins(256, 0);
    for (const std::uint8_t v : p.pixels) ++bins[v];
    PixImg h = HistogramImage(bins);
    OtsuLevel level{};
    ASSERT_EQ(ComputeOtsuLevel(&level, &h, 0, 255), 0);
    // With empty bins every split across a gap is equally good; OpenCV
    // reports one of them.
    EXPECT_GE(split, level.level_left);
    EXPECT_LE(split, level.level_right);
    if (trial % 3 != 0) {
      EXPECT_EQ(level.level_left, split);
    }
  }
}

TEST(BinarizeOtsuImage, ConstantImageHasLevelZeroAndTurnsWhite) {
  TestImage img(TYP_UINT8, 31, 7, 1);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 31; ++x) RowPtr(img.img(), y)[x] = 90;
  TestImage inverted(TYP_UINT8, 31, 7, 1);
  ASSERT_EQ(BinarizeOtsuImage(&inverted.img(), &img.img(), true), 0);
  ASSERT_EQ(BinarizeOtsuImage(&img.img(), &img.img(), false), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 31; ++x) {
      EXPECT_EQ(RowPtr(img.img(), y)[x], 255);
      EXPECT_EQ(RowPtr(inverted.img(), y)[x], 0);
    }
}

TEST(ComputeOtsuLevel, Refusals) {
  std::vector<std::uint32_t> bins(256, 1);
  PixImg h = HistogramImage(bins);
  OtsuLevel level{1.5, 2.5, 3, 4, 5};
  EXPECT_EQ(ComputeOtsuLevel(&level, &h, 10, 10), -1);
  EXPECT_EQ(ComputeOtsuLevel(&level, &h, 20, 10), -1);
  EXPECT_EQ(ComputeOtsuLevel(&level, &h, 0, 256), -1);
  EXPECT_EQ(ComputeOtsuLevel(&level, &h, -1, 255), -1);
  EXPECT_EQ(ComputeOtsuLevel(nullptr, &h, 0, 255), -1);
  EXPECT_EQ(ComputeOtsuLevel(&level, nullptr, 0, 255), -1);
  PixImg bytes = h;
  bytes.scalar_type = TYP_UINT8;
  EXPECT_EQ(ComputeOtsuLevel(&level, &bytes, 0, 255), -3);
  PixImg two_rows = h;
  two_rows.height = 2;
  two_rows.width = 128;
  EXPECT_EQ(ComputeOtsuLevel(&level, &two_rows, 0, 100), -1);
  EXPECT_EQ(level.level, 3);
  EXPECT_EQ(level.between_variance, 1.5);
}

TEST(BinarizeOtsuImage, Refusals) {
  std::mt19937 rng(1);
  TestImage src(TYP_UINT8, 16, 16, 1), dst(TYP_UINT8, 16, 16, 1), words(TYP_UINT16, 16, 16, 1),
      rgb(TYP_UINT8, 16, 16, 3);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  EXPECT_EQ(BinarizeOtsuImage(&dst.img(), &words.img(), false), -3);
  EXPECT_EQ(BinarizeOtsuImage(&rgb.img(), &rgb.img(), false), -1);
  EXPECT_EQ(BinarizeOtsuImage(&dst.img(), nullptr, false), -1);
  EXPECT_EQ(dst.Bytes(), before);
  PixImg lower = src.img(), upper = src.img();
  lower.p_zero_line += src.img().stride;
  lower.height -= 1;
  upper.height -= 1;
  const std::vector<std::uint8_t> src_before = src.Bytes();
  EXPECT_EQ(BinarizeOtsuImage(&upper, &lower, false), -1);
  EXPECT_EQ(src.Bytes(), src_before);
}

}  // namespace
