// Compute1ChImageHistogram and ComputeByteHistogram against a plain count and
// against cv::calcHist; the refusals with their codes and untouched outputs.

#include "piximg/histogram.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/grey_pictures.h"

namespace {

using piximg_test::Layout;
using piximg_test::TestImage;

// Plain model: every sample clamped into [lower, upper] counts in its bin.
std::vector<std::uint32_t> ModelHistogram(const PixImg& img, int lower, int upper, int bins) {
  std::vector<std::uint32_t> h(bins, 0);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      int v = RowPtr(img, y)[x];
      v = v < lower ? lower : (v > upper ? upper : v);
      ++h[v - lower];
    }
  return h;
}

std::vector<std::uint32_t> Bins(const PixImg& histogram) {
  const auto* b = reinterpret_cast<const std::uint32_t*>(histogram.p_zero_line);
  return std::vector<std::uint32_t>(b, b + histogram.width);
}

TEST(Compute1ChImageHistogram, CountsClampedSamplesLikeThePlainModel) {
  struct Case {
    const char* shows;
    int lower, upper, bins;
    Layout layout;
  } cases[] = {
      {"full range", 0, 255, 256, Layout::kPadded},
      {"full range, rows upwards", 0, 255, 256, Layout::kBottomUp},
      {"outside samples in the end bins", 10, 20, 11, Layout::kTight},
      {"bins past the range stay 0", 10, 20, 40, Layout::kPadded},
      {"one value", 128, 128, 1, Layout::kPadded},
      {"upper end", 250, 255, 6, Layout::kBottomUp},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    TestImage src(TYP_UINT8, 133, 17, 1, c.layout);
    src.FillRandom(rng);
    TestImage hist(TYP_UINT32, c.bins, 1, 1, Layout::kPadded);
    hist.FillRandom(rng);
    const std::uint8_t bounds[2] = {static_cast<std::uint8_t>(c.lower),
                                    static_cast<std::uint8_t>(c.upper)};
    ASSERT_EQ(Compute1ChImageHistogram(&hist.img(), bounds, &src.img()), 0);
    EXPECT_EQ(Bins(hist.img()), ModelHistogram(src.img(), c.lower, c.upper, c.bins));
    EXPECT_TRUE(hist.CanariesIntact());
  }
}

TEST(Compute1ChImageHistogram, AgreesWithOpenCvOnPictures) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const piximg_test::GreyPicture p = piximg_test::NaturalPicture(301, 97, seed);
    TestImage src(TYP_UINT8, p.width, p.height, 1);
    piximg_test::CopyInto(src.img(), p);
    std::vector<std::uint32_t> bins(256);
    PixImg hist{TYP_UINT32, 1, 256, 1, 1024, 0, reinterpret_cast<std::uint8_t*>(bins.data()),
                nullptr};
    const std::uint8_t bounds[2] = {0, 255};
    ASSERT_EQ(Compute1ChImageHistogram(&hist, bounds, &src.img()), 0);
    cv::Mat cv_hist;
    const int channels[] = {0}, sizes[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    const cv::Mat m = p.Mat();
    cv::calcHist(&m, 1, channels, cv::Mat(), cv_hist, 1, sizes, ranges);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(bins[v], cv_hist.at<float>(v)) << "value " << v;
  }
}

// Images of a million samples or more are counted by pairs of bytes; rows of
// odd length leave single bytes over.
TEST(Compute1ChImageHistogram, LargeImagesCountLikeThePlainModel) {
  std::mt19937 rng(19);
  for (const int width : {1031, 1024}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    TestImage src(TYP_UINT8, width, 1025, 1, width % 2 ? Layout::kBottomUp : Layout::kTight);
    src.FillRandom(rng);
    std::vector<std::uint32_t> bins(20, 5);
    PixImg hist{TYP_UINT32, 1, 20, 1, 80, 0, reinterpret_cast<std::uint8_t*>(bins.data()),
                nullptr};
    const std::uint8_t bounds[2] = {100, 110};
    ASSERT_EQ(Compute1ChImageHistogram(&hist, bounds, &src.img()), 0);
    EXPECT_EQ(bins, ModelHistogram(src.img(), 100, 110, 20));
    std::vector<std::uint32_t> all(256);
    ASSERT_EQ(ComputeByteHistogram(all.data(), 256, &src.img()), 0);
    EXPECT_EQ(all, ModelHistogram(src.img(), 0, 255, 256));
  }
}

TEST(Compute1ChImageHistogram, EmptySourceGivesZeroedHistogram) {
  std::uint8_t pixel = 0;
  PixImg src{TYP_UINT8, 0, 5, 1, 5, 0, &pixel, nullptr};
  std::vector<std::uint32_t> bins(256, 77);
  PixImg hist{TYP_UINT32, 1, 256, 1, 1024, 0, reinterpret_cast<std::uint8_t*>(bins.data()),
              nullptr};
  const std::uint8_t bounds[2] = {0, 255};
  ASSERT_EQ(Compute1ChImageHistogram(&hist, bounds, &src), 0);
  EXPECT_EQ(bins, std::vector<std::uint32_t>(256, 0));
}

TEST(Compute1ChImageHistogram, RefusesBadArgumentsAndLeavesTheHistogram) {
  struct Case {
    const char* shows;
    int hist_type, bins, hist_height, src_type, src_channels;
    std::uint8_t lower, upper;
    bool null_bounds;
    int code;
  } cases[] = {
      {"histogram narrower than the bound range", TYP_UINT32, 10, 1, TYP_UINT8, 1, 10, 20, false,
       -1},
      {"bounds the wrong way round", TYP_UINT32, 256, 1, TYP_UINT8, 1, 20, 10, false, -1},
      {"uint8 histogram", TYP_UINT8, 256, 1, TYP_UINT8, 1, 0, 255, false, -3},
      {"uint16 source", TYP_UINT32, 256, 1, TYP_UINT16, 1, 0, 255, false, -3},
      {"three-channel source", TYP_UINT32, 256, 1, TYP_UINT8, 3, 0, 255, false, -1},
      {"histogram of two rows", TYP_UINT32, 256, 2, TYP_UINT8, 1, 0, 255, false, -1},
      {"no bounds", TYP_UINT32, 256, 1, TYP_UINT8, 1, 0, 255, true, -1},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    TestImage src(c.src_type, 20, 6, c.src_channels);
    src.FillRandom(rng);
    TestImage hist(c.hist_type, c.bins, c.hist_height, 1);
    hist.FillRandom(rng);
    const std::vector<std::uint8_t> before = hist.Bytes();
    const std::uint8_t bounds[2] = {c.lower, c.upper};
    EXPECT_EQ(Compute1ChImageHistogram(&hist.img(), c.null_bounds ? nullptr : bounds, &src.img()),
              c.code);
    EXPECT_EQ(hist.Bytes(), before);
  }
  TestImage hist(TYP_UINT32, 256, 1, 1);
  const std::uint8_t bounds[2] = {0, 255};
  EXPECT_EQ(Compute1ChImageHistogram(&hist.img(), bounds, nullptr), -1);
  EXPECT_EQ(Compute1ChImageHistogram(nullptr, bounds, &hist.img()), -1);
}

TEST(ComputeByteHistogram, CountsEveryValueAndClearsTheRest) {
  std::mt19937 rng(11);
  TestImage src(TYP_UINT8, 77, 31, 1, Layout::kBottomUp);
  src.FillRandom(rng);
  std::vector<std::uint32_t> h(300, 99);
  ASSERT_EQ(ComputeByteHistogram(h.data(), 300, &src.img()), 0);
  std::vector<std::uint32_t> expected = ModelHistogram(src.img(), 0, 255, 256);
  expected.resize(300, 0);
  EXPECT_EQ(h, expected);
}

TEST(ComputeByteHistogram, RefusesBadArguments) {
  std::mt19937 rng(5);
  TestImage grey(TYP_UINT8, 8, 8, 1), rgb(TYP_UINT8, 8, 8, 3), real(TYP_REAL32, 8, 8, 1);
  std::vector<std::uint32_t> h(256, 42);
  // Fewer bins than byte values would let samples count outside the array.
  EXPECT_EQ(ComputeByteHistogram(h.data(), 255, &grey.img()), -1);
  EXPECT_EQ(ComputeByteHistogram(h.data(), 0, &grey.img()), -1);
  EXPECT_EQ(ComputeByteHistogram(nullptr, 256, &grey.img()), -1);
  EXPECT_EQ(ComputeByteHistogram(h.data(), 256, nullptr), -1);
  EXPECT_EQ(ComputeByteHistogram(h.data(), 256, &rgb.img()), -1);
  EXPECT_EQ(ComputeByteHistogram(h.data(), 256, &real.img()), -3);
  EXPECT_EQ(h, std::vector<std::uint32_t>(256, 42));
}

}  // namespace
