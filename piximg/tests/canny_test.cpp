// DetectCannyEdges on uint8 images: the NumPy model of the detector's steps
// (fixture: step edges, rectangles and a photograph-like scene over several
// sigmas and ratios), in place and out; step edges without smoothing; images
// without edges; the refusals and refused memory, which leave dst untouched.

#include "piximg/canny.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::Set;
using piximg_test::TestImage;

struct ModelCase {
  int width, height;
  float sigma, low, high;
  std::vector<std::uint8_t> src, want;
};

std::vector<ModelCase> ReadModelCases() {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "canny.bin",
                   std::ios::binary);
  std::vector<ModelCase> cases;
  std::int32_t size[2];
  while (in.read(reinterpret_cast<char*>(size), sizeof size)) {
    ModelCase c{size[0], size[1], 0, 0, 0, {}, {}};
    float params[3];
    in.read(reinterpret_cast<char*>(params), sizeof params);
    c.sigma = params[0];
    c.low = params[1];
    c.high = params[2];
    c.src.resize(static_cast<std::size_t>(c.width) * c.height);
    c.want.resize(c.src.size());
    in.read(reinterpret_cast<char*>(c.src.data()), static_cast<std::streamsize>(c.src.size()));
    in.read(reinterpret_cast<char*>(c.want.data()), static_cast<std::streamsize>(c.want.size()));
    cases.push_back(std::move(c));
  }
  return cases;
}

void Fill(PixImg& img, const std::vector<std::uint8_t>& v) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      Set<std::uint8_t>(img, y, x, 0, v[static_cast<std::size_t>(y) * img.width + x]);
}

std::vector<std::uint8_t> Samples(const PixImg& img) {
  std::vector<std::uint8_t> v;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) v.push_back(Get<std::uint8_t>(img, y, x, 0));
  return v;
}

TEST(DetectCannyEdges, MatchesTheNumpyModel) {
  const std::vector<ModelCase> cases = ReadModelCases();
  ASSERT_EQ(cases.size(), 7u);
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sigma " << c.sigma
                                    << " ratios " << c.low << "," << c.high);
    TestImage src(TYP_UINT8, c.width, c.height, 1, piximg_test::Layout::kBottomUp),
        dst(TYP_UINT8, c.width, c.height, 1);
    Fill(src.img(), c.src);
    ASSERT_EQ(piximg::DetectCannyEdges<std::uint8_t>(dst.img(), src.img(), c.sigma, c.low, c.high), 0);
    EXPECT_EQ(Samples(dst.img()), c.want);
    EXPECT_TRUE(dst.CanariesIntact());
    int edges = 0;
    for (const std::uint8_t v : c.want) edges += v == 255;
    EXPECT_GT(edges, 0) << "a case without edges shows little";
    // In place.
    ASSERT_EQ(piximg::DetectCannyEdges<std::uint8_t>(src.img(), src.img(), c.sigma, c.low, c.high), 0);
    EXPECT_EQ(Samples(src.img()), c.want) << "in place";
  }
}

// Without smoothing, a step between columns k - 1 and k marks column k - 1
// (the only one strictly above its left neighbour); at k = 1 nothing.
TEST(DetectCannyEdges, StepEdgesWithoutSmoothing) {
  const int w = 10, h = 7;
  for (int k = 1; k < w; ++k)
    for (const bool across : {false, true}) {
      SCOPED_TRACE(testing::Message() << "step at " << k << (across ? " between rows" : ""));
      const int iw = across ? h + 3 : w, ih = across ? w : h;
      TestImage src(TYP_UINT8, iw, ih, 1), dst(TYP_UINT8, iw, ih, 1);
      for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
          Set<std::uint8_t>(src.img(), y, x, 0, (across ? y : x) >= k ? 255 : 0);
      ASSERT_EQ(piximg::DetectCannyEdges<std::uint8_t>(dst.img(), src.img(), 0.0f, 0.3f, 0.7f), 0);
      for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
          const bool edge = k >= 2 && (across ? y : x) == k - 1;
          ASSERT_EQ(Get<std::uint8_t>(dst.img(), y, x, 0), edge ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(DetectCannyEdges, NoEdgesWithoutContrastOrAboveTheMaximum) {
  std::mt19937 rng(71);
  TestImage flat(TYP_UINT8, 33, 17, 1), noisy(TYP_UINT8, 33, 17, 1), dst(TYP_UINT8, 33, 17, 1);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 33; ++x) Set<std::uint8_t>(flat.img(), y, x, 0, 77);
  noisy.FillRandom(rng);
  for (const float sigma : {0.0f, 1.0f, 2.0f}) {
    dst.FillRandom(rng);
    ASSERT_EQ(piximg::DetectCannyEdges<std::uint8_t>(dst.img(), flat.img(), sigma, 0.1f, 0.2f), 0);
    EXPECT_EQ(Samples(dst.img()), std::vector<std::uint8_t>(33 * 17, 0));
    ASSERT_EQ(piximg::DetectCannyEdges<std::uint8_t>(dst.img(), noisy.img(), sigma, 0.1f, 1.01f), 0);
    EXPECT_EQ(Samples(dst.img()), std::vector<std::uint8_t>(33 * 17, 0)) << "high ratio above 1";
  }
  // One column and one row: no second column or row is read.
  TestImage column(TYP_UINT8, 1, 9, 1), cdst(TYP_UINT8, 1, 9, 1);
  column.FillRandom(rng);
  EXPECT_EQ(piximg::DetectCannyEdges<std::uint8_t>(cdst.img(), column.img(), 1.0f, 0.1f, 0.3f), 0);
  EXPECT_TRUE(cdst.CanariesIntact());
}

TEST(DetectCannyEdges, RefusalsLeaveTheDestination) {
  std::mt19937 rng(73);
  TestImage src(TYP_UINT8, 16, 12, 1), dst(TYP_UINT8, 16, 12, 1), rgb(TYP_UINT8, 16, 12, 3),
      narrow(TYP_UINT8, 15, 12, 1), words(TYP_UINT16, 16, 12, 1), tall(TYP_UINT8, 16, 13, 1);
  for (TestImage* t : {&src, &dst, &rgb, &narrow, &words, &tall}) t->FillRandom(rng);
  PixImg unallocated = dst.img();
  unallocated.p_zero_line = nullptr;
  PixImg upper{}, lower{};
  MakeRegionView(upper, tall.img(), 0, 0, 16, 12, false);
  MakeRegionView(lower, tall.img(), 0, 1, 16, 12, false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::uint8_t> before = dst.Bytes(), tall_before = tall.Bytes(),
                                  rgb_before = rgb.Bytes(), narrow_before = narrow.Bytes();
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    float sigma;
  } cases[] = {
      {"three channels", &dst.img(), &rgb.img(), 1},
      {"three-channel dst", &rgb.img(), &src.img(), 1},
      {"dst of another size", &narrow.img(), &src.img(), 1},
      {"uint16 dst", &words.img(), &src.img(), 1},
      {"uint16 src", &dst.img(), &words.img(), 1},
      {"unallocated dst", &unallocated, &src.img(), 1},
      {"sigma -1", &dst.img(), &src.img(), -1},
      {"sigma NaN", &dst.img(), &src.img(), nan},
      {"infinite sigma", &dst.img(), &src.img(), inf},
      {"partial overlap", &lower, &upper, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(piximg::DetectCannyEdges<std::uint8_t>(*c.dst, *c.src, c.sigma, 0.1f, 0.3f), -1);
  }
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_EQ(tall.Bytes(), tall_before);
  EXPECT_EQ(rgb.Bytes(), rgb_before);
  EXPECT_EQ(narrow.Bytes(), narrow_before);
}

TEST(DetectCannyEdges, RefusedMemoryLeavesNothingBehind) {
  std::mt19937 rng(79);
  TestImage src(TYP_UINT8, 300, 40, 1), dst(TYP_UINT8, 300, 40, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes(), image = src.Bytes();
  const auto live = piximg_testing::LiveAllocations();
  // Two working images, and in place the copy of the source first.
  for (PixImg* out : {&dst.img(), &src.img()})
    for (int successes = 0; successes < (out == &dst.img() ? 2 : 3); ++successes) {
      SCOPED_TRACE(testing::Message() << successes << " allocations granted");
      piximg_testing::FailAllocationsAfter(successes);
      EXPECT_EQ(piximg::DetectCannyEdges<std::uint8_t>(*out, src.img(), 1.4f, 0.1f, 0.3f), -2);
      piximg_testing::FailAllocationsAfter(-1);
      EXPECT_EQ(piximg_testing::LiveAllocations(), live);
    }
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_EQ(src.Bytes(), image);
}

}  // namespace
