// GaussFilterImage: the integer taps and wings of worked sigmas; uint8 and
// uint16 kind 0 against the NumPy model of the filter (fixture) under every
// border option, heights around the 8- and 16-row marks, one to four
// channels, in place and out, bottom-up images, both vector paths; the
// axes that give up; constant images; BO_IGNORE against the larger image; the
// types and kinds that only copy or refuse; the refusals and refused memory.

#include "piximg/gauss_filter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "piximg/filter/gauss_kernels.h"
#include "piximg/gauss_weights.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/gauss_model_cases.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::ExpectModelCase;
using piximg_test::ExpectModelCases;
using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::ModelCase;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::SetSample;
using piximg_test::TestImage;
using piximg_test::TypeName;

// The integer taps of a sigma's window, by QuantizeGaussTaps8 or 16.
template <typename Tap>
std::vector<int> TapsOf(float sigma, void (*quantize)(Tap*, const float*, int)) {
  const int wing = GaussEntryWing(sigma);
  std::vector<float> w(2 * wing + 1);
  ComputeGaussWeights(w.data(), wing, sigma);
  std::vector<Tap> t(w.size());
  quantize(t.data(), w.data(), wing);
  return std::vector<int>(t.begin(), t.end());
}

TEST(GaussTaps, WorkedSigmas) {
  const auto taps8 = [](float sigma) { return TapsOf<std::uint8_t>(sigma, QuantizeGaussTaps8); };
  const auto taps16 = [](float sigma) { return TapsOf<std::uint16_t>(sigma, QuantizeGaussTaps16); };
  EXPECT_EQ(taps8(1.0f), (std::vector<int>{1, 14, 62, 102, 62, 14, 1}));
  EXPECT_EQ(taps8(0.5f), (std::vector<int>{0, 27, 202, 27, 0})) << "an outer pair of 0";
  EXPECT_EQ(taps8(0.3f), (std::vector<int>{1, 254, 1}));
  EXPECT_EQ(taps8(0.25f), (std::vector<int>{0, 0, 0})) << "the centre would be 256";
  EXPECT_EQ(taps16(1.0f), (std::vector<int>{291, 3539, 15862, 26152, 15862, 3539, 291}));
  EXPECT_EQ(taps16(0.25f), (std::vector<int>{22, 65492, 22}));
  EXPECT_EQ(taps16(0.2f), (std::vector<int>{0, 0, 0}));
  // Weights that are not numbers give up too.
  const float nan[3] = {NAN, NAN, NAN};
  std::uint8_t t[3] = {9, 9, 9};
  QuantizeGaussTaps8(t, nan, 1);
  EXPECT_EQ(t[0] + t[1] + t[2], 0);
}

TEST(GaussTaps, WingsOfSigmas) {
  const struct {
    float sigma;
    int wing;
  } cases[] = {{0.0f, 1}, {0.1f, 1}, {0.5f, 2}, {1.0f, 3}, {1.5f, 5}, {2.0f, 6}, {4.0f, 12},
               {1e9f, INT_MAX}, {NAN, 1}};
  for (const auto& c : cases) EXPECT_EQ(GaussEntryWing(c.sigma), c.wing) << c.sigma;
  EXPECT_EQ(GaussDerivedWing(1.5f), 5);
  EXPECT_EQ(GaussDerivedWing(-3.0f), 1);
}

TEST(GaussFilterImage, IntegerKindZeroMatchesTheNumpyModel) {
  ExpectModelCases("gauss_integer.bin", 72u, [](const ModelCase& c) {
    ForBothVectorPaths([&] { ExpectModelCase(c, 0, false); });
  });
}

// Small sigmas give windows of three, five and seven taps, which have kernels of
// their own on long rows (whole vectors and an overlapping last one): both
// vector paths give the bytes of the general window.
TEST(GaussFilterImage, ShortWindowsAgreeOnLongRows) {
  std::mt19937 rng(31);
  for (const float sigma : {0.5f, 0.7f, 1.0f})
    for (const BorderOption b : {BO_REPEAT, BO_SYMMETRIC, BO_VOID})
      for (const int width : {32, 203, 1000}) {
        TestImage src(TYP_UINT8, width, 9, 1);
        src.FillRandom(rng);
        std::vector<std::uint8_t> first;
        ForBothVectorPaths([&] {
          TestImage dst(TYP_UINT8, width, 9, 1);
          ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), sigma, sigma, b), 0);
          if (first.empty())
            first = dst.Bytes();
          else
            EXPECT_EQ(dst.Bytes(), first) << "sigma " << sigma << " border " << b << " width "
                                          << width;
        });
      }
}

TEST(GaussFilterImage, AxesThatGiveUpAreCopied) {
  std::mt19937 rng(3);
  const struct {
    int type;
    float sigma_x, sigma_y;
  } cases[] = {{TYP_UINT8, 0.25f, 0.25f}, {TYP_UINT8, 110.0f, 0.0f}, {TYP_UINT8, 0.25f, 110.0f},
               {TYP_UINT16, 0.2f, 0.2f}};
  for (const auto& c : cases)
    for (const BorderOption b : {BO_REPEAT, BO_SYMMETRIC, BO_VOID}) {
      SCOPED_TRACE(testing::Message() << TypeName(c.type) << " " << c.sigma_x << "," << c.sigma_y);
      TestImage src(c.type, 37, 21, 2), dst(c.type, 37, 21, 2);
      src.FillRandom(rng);
      ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), c.sigma_x, c.sigma_y, b), 0);
      EXPECT_TRUE(SameSamples(dst.img(), src.img()));
    }
  // sigma 100 still filters a uint8 image (centre tap 2).
  TestImage src(TYP_UINT8, 40, 3, 1), dst(TYP_UINT8, 40, 3, 1);
  for (int x = 0; x < 40; ++x) RowPtr(src.img(), 1)[x] = x == 20 ? 255 : 0;
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 100.0f, 0.0f, BO_REPEAT), 0);
  EXPECT_FALSE(SameSamples(dst.img(), src.img()));
}

TEST(GaussFilterImage, ConstantImagesStayConstant) {
  const struct {
    int width, height, channels;
    float sigma_x, sigma_y;
  } cases[] = {{19, 3, 1, 2.0f, 2.0f}, {5, 17, 3, 1.5f, 0.7f}, {33, 16, 4, 5.0f, 1.0f},
               {1, 9, 2, 3.0f, 3.0f}, {2, 1, 1, 0.6f, 9.0f}};
  for (const int type : {TYP_UINT8, TYP_UINT16})
    for (const auto& c : cases)
      for (const BorderOption b : {BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT, BO_VOID}) {
        SCOPED_TRACE(testing::Message() << TypeName(type) << " " << c.width << "x" << c.height
                                        << "x" << c.channels << " border " << b);
        TestImage src(type, c.width, c.height, c.channels), dst(type, c.width, c.height, c.channels);
        const std::uint64_t values[4] = {7, 250, 1, 255};
        for (int y = 0; y < c.height; ++y)
          for (int x = 0; x < c.width; ++x)
            for (int ch = 0; ch < c.channels; ++ch)
              SetSample(src.img(), y, x, ch, values[ch] * (type == TYP_UINT16 ? 257 : 1));
        const std::uint8_t pixel8[4] = {7, 250, 1, 255};
        const std::uint16_t pixel16[4] = {7 * 257, 250 * 257, 257, 65535};
        const void* value = type == TYP_UINT8 ? static_cast<const void*>(pixel8) : pixel16;
        ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), c.sigma_x, c.sigma_y, b, 0, value), 0);
        EXPECT_TRUE(SameSamples(dst.img(), src.img()));
      }
}

// Samples of a wing larger than the image fold as often as needed: the first
// pixel of a row of three under BO_SYMMETRIC with sigma 2 (wing 6) reads the
// columns 0 1 2 2 1 0 0 1 2 2 1 0 0 (the mirror with period 6).
TEST(GaussFilterImage, WingsLongerThanTheImageFold) {
  TestImage src(TYP_UINT16, 3, 1, 1), dst(TYP_UINT16, 3, 1, 1);
  Set<std::uint16_t>(src.img(), 0, 0, 0, 0);
  Set<std::uint16_t>(src.img(), 0, 1, 0, 0);
  Set<std::uint16_t>(src.img(), 0, 2, 0, 65535);
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 2.0f, 0.0f, BO_SYMMETRIC), 0);
  const int wing = 6;
  std::vector<float> w(2 * wing + 1);
  ComputeGaussWeights(w.data(), wing, 2.0f);
  std::vector<std::uint16_t> taps(w.size());
  QuantizeGaussTaps16(taps.data(), w.data(), wing);
  const int column[] = {0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0};
  std::uint64_t sum = 0;
  for (int j = 0; j < 13; ++j) sum += column[j] == 2 ? std::uint64_t{taps[j]} * 65535 : 0;
  EXPECT_EQ(Get<std::uint16_t>(dst.img(), 0, 0, 0), (sum + 32768) >> 16);
}

TEST(GaussFilterImage, IgnoredBorderEqualsTheLargerImage) {
  std::mt19937 rng(11);
  for (const int type : {TYP_UINT8, TYP_UINT16}) {
    TestImage big(type, 64, 48, 3, Layout::kBottomUp), whole(type, 64, 48, 3);
    big.FillRandom(rng);
    const float sx = 1.3f, sy = 2.1f;  // wings 4 and 6
    ASSERT_EQ(GaussFilterImage(&whole.img(), &big.img(), sx, sy, BO_REPEAT), 0);
    PixImg region{}, cut{};
    MakeRegionView(region, big.img(), 6, 8, 50, 30, false);
    MakeRegionView(cut, whole.img(), 6, 8, 50, 30, false);
    TestImage dst(type, 50, 30, 3);
    ASSERT_EQ(GaussFilterImage(&dst.img(), &region, sx, sy, BO_IGNORE), 0);
    EXPECT_TRUE(SameSamples(dst.img(), cut)) << TypeName(type);
  }
}

TEST(GaussFilterImage, TypesWithoutSmoothingCopyOrRefuse) {
  std::mt19937 rng(13);
  for (const int type : {TYP_UINT32, TYP_UINT64, TYP_INT8, TYP_INT16, TYP_INT32, TYP_INT64})
    for (const int height : {3, 7, 8, 15, 16, 40})
      for (const BorderOption b : {BO_IGNORE, BO_REPEAT, BO_CONSTANT, BO_VOID})
        for (const int kind : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << TypeName(type) << " height " << height << " border "
                                          << b << " kind " << kind);
          TestImage big(type, 30, height + 16, 2), dst(type, 20, height, 2);
          big.FillRandom(rng);
          dst.FillRandom(rng);
          PixImg src{};
          MakeRegionView(src, big.img(), 5, 8, 20, height, false);
          const std::uint64_t value[2] = {1, 2};
          const std::vector<std::uint8_t> before = dst.Bytes();
          for (const auto& sigmas : {std::pair{2.0f, 0.0f}, std::pair{0.0f, 1.5f},
                                    std::pair{1.0f, 1.0f}}) {
            EXPECT_EQ(GaussFilterImage(&dst.img(), &src, sigmas.first, sigmas.second, b, kind, value),
                      -3);
            EXPECT_EQ(dst.Bytes(), before);
          }
          // In place the image stays as it was.
          const std::vector<std::uint8_t> image = big.Bytes();
          EXPECT_EQ(GaussFilterImage(&src, &src, 2.0f, 0.0f, b, kind, value), -3);
          EXPECT_EQ(big.Bytes(), image);
          ASSERT_EQ(GaussFilterImage(&dst.img(), &src, 0.0f, -0.0f, b, kind, value), 0);
          EXPECT_TRUE(SameSamples(dst.img(), src));
        }
}

// Images without samples are accepted and nothing is written, under every
// border option (the folding rules never see a line of length 0).
TEST(GaussFilterImage, EmptyImagesWriteNothing) {
  for (const auto& size : {std::pair{0, 5}, std::pair{6, 0}})
    for (const int type : {TYP_UINT8, TYP_UINT16, TYP_INT16})
      for (int b = BO_IGNORE; b <= BO_VOID; ++b) {
        SCOPED_TRACE(testing::Message() << TypeName(type) << " " << size.first << "x"
                                        << size.second << " border " << b);
        TestImage src(type, size.first, size.second, 2), dst(type, size.first, size.second, 2);
        const std::uint16_t value[2] = {1, 2};
        EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), 1.0f, 2.0f, static_cast<BorderOption>(b),
                                   0, value),
                  0);
        EXPECT_TRUE(dst.CanariesIntact());
      }
}

TEST(GaussFilterImage, RefusalsLeaveTheDestination) {
  std::mt19937 rng(19);
  TestImage src(TYP_UINT8, 16, 12, 1), dst(TYP_UINT8, 16, 12, 1), low(TYP_UINT8, 16, 11, 1),
      words(TYP_UINT16, 16, 12, 1), rgb(TYP_UINT8, 16, 12, 3), halves(TYP_REAL16, 16, 12, 1),
      bits(TYP_UINT1, 16, 12, 1), tall(TYP_UINT8, 16, 13, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  tall.FillRandom(rng);
  piximg::ImageGuard block;
  PixImg proto{TYP_UINT8, 20, 20, 1, 0, 0, nullptr, nullptr};
  ASSERT_EQ(piximg::ClonePrototype(block.get(), proto), 0);
  PixImg corner{}, upper{}, lower{};
  ASSERT_EQ(piximg::GetRegion(corner, block.get(), 2, 3, 16, 12), 0);
  MakeRegionView(upper, tall.img(), 0, 0, 16, 12, false);
  MakeRegionView(lower, tall.img(), 0, 1, 16, 12, false);
  PixImg unallocated = src.img();
  unallocated.p_zero_line = nullptr;
  const std::vector<std::uint8_t> before = dst.Bytes(), tall_before = tall.Bytes();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::uint8_t value = 3;
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    float sx, sy;
    int border, kind;
    bool value;
    int code;
  } cases[] = {
      {"null source", &dst.img(), nullptr, 1, 1, BO_REPEAT, 0, false, -1},
      {"null destination", nullptr, &src.img(), 1, 1, BO_REPEAT, 0, false, -1},
      {"types differ", &dst.img(), &words.img(), 1, 1, BO_REPEAT, 0, false, -1},
      {"types differ before a bad kind", &dst.img(), &words.img(), 1, 1, BO_REPEAT, 5, false, -1},
      {"border option 6", &dst.img(), &src.img(), 1, 1, 6, 0, false, -3},
      {"border option -1", &dst.img(), &src.img(), 1, 1, -1, 0, false, -3},
      {"kind 3", &dst.img(), &src.img(), 1, 1, BO_REPEAT, 3, false, -3},
      {"kind -1", &dst.img(), &src.img(), 1, 1, BO_REPEAT, -1, false, -3},
      {"half-precision samples", &halves.img(), &halves.img(), 1, 1, BO_REPEAT, 0, false, -3},
      {"one-bit samples", &bits.img(), &bits.img(), 1, 1, BO_REPEAT, 0, false, -3},
      {"unallocated source", &dst.img(), &unallocated, 1, 1, BO_REPEAT, 0, false, -1},
      {"heights differ", &dst.img(), &low.img(), 1, 1, BO_REPEAT, 0, false, -1},
      {"channels differ", &dst.img(), &rgb.img(), 1, 1, BO_REPEAT, 0, false, -1},
      {"constant border without a value", &dst.img(), &src.img(), 1, 1, BO_CONSTANT, 0, false, -1},
      {"constant border without a value, sigmas 0", &dst.img(), &src.img(), 0, 0, BO_CONSTANT, 0, false, -1},
      {"negative sigma", &dst.img(), &src.img(), -1, 1, BO_REPEAT, 0, false, -1},
      {"sigma not a number", &dst.img(), &src.img(), 1, nan, BO_REPEAT, 0, false, -1},
      {"both sigmas not numbers", &dst.img(), &src.img(), nan, nan, BO_REPEAT, 0, false, -1},
      {"infinite sigma", &dst.img(), &src.img(), inf, 0, BO_REPEAT, 0, false, -1},
      {"a wing beyond 2^30", &dst.img(), &src.img(), 4e8f, 0, BO_REPEAT, 0, false, -1},
      {"partial overlap", &lower, &upper, 1, 1, BO_REPEAT, 0, false, -1},
      {"ignored border reaching out of the block", &dst.img(), &corner, 1, 0.5f, BO_IGNORE, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(GaussFilterImage(c.dst, c.src, c.sx, c.sy, static_cast<BorderOption>(c.border),
                               c.kind, c.value ? &value : nullptr),
              c.code);
  }
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_EQ(tall.Bytes(), tall_before);
  // Inside its block (wings 2 and 1 fit) the ignored border is accepted.
  EXPECT_EQ(GaussFilterImage(&dst.img(), &corner, 0.5f, 0.2f, BO_IGNORE), 0);
}

TEST(GaussFilterImage, MemoryRefusedLeavesNothingBehind) {
  std::mt19937 rng(23);
  const auto live = piximg_testing::LiveAllocations();
  for (const int type : {TYP_UINT8, TYP_UINT16, TYP_REAL32, TYP_REAL64})
    for (const BorderOption b : {BO_REPEAT, BO_CONSTANT, BO_VOID}) {
      TestImage src(type, 20000, 3, 1), dst(type, 20000, 3, 1);
      src.FillRandom(rng);
      const std::vector<std::uint8_t> before = dst.Bytes(), image = src.Bytes();
      const double value = 9;  // wide enough for every type's border pixel
      for (const int successes : {0, 1}) {
        PixImg* out = successes == 0 ? &dst.img() : &src.img();  // in place: the copy succeeds
        piximg_testing::FailAllocationsAfter(successes);
        EXPECT_EQ(GaussFilterImage(out, &src.img(), 2.0f, 2.0f, b, 0, &value), -2);
        piximg_testing::FailAllocationsAfter(-1);
      }
      EXPECT_EQ(dst.Bytes(), before);
      EXPECT_EQ(src.Bytes(), image);
    }
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
}

}  // namespace
