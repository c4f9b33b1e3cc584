// GaussFilterImage kind 1: the triangle box of uint8 and uint16 against the
// NumPy model (fixture) under every border option, in place and out; worked
// impulses, the rounding split, BO_VOID and the per-channel BO_CONSTANT; the
// recursive filter of real32 and real64 against the NumPy model of its
// recursion (fixture), constant images, sigmas that give the identity, lines
// of one sample; radius limits, channel mismatch, refused memory.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "piximg/border_index.h"
#include "piximg/filter/gauss_kernels.h"
#include "piximg/gauss_filter.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/gauss_model_cases.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::ExpectModelCase;
using piximg_test::ExpectModelCases;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::ModelCase;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;
using piximg_test::TypeName;

TEST(GaussKind1, TriangleBoxMatchesTheNumpyModel) {
  ExpectModelCases("gauss_triangle_box.bin", 72u, [](const ModelCase& c) { ExpectModelCase(c, 1, true); });
}

template <typename T>
std::vector<std::vector<int>> Smooth(const std::vector<std::vector<int>>& rows, int channels,
                                  float sx, float sy, BorderOption b,
                                  const std::vector<T>& value = {}) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size()) / channels;
  TestImage src(kPixTypeOf<T>, w, h, channels), dst(kPixTypeOf<T>, w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int j = 0; j < w * channels; ++j) Set<T>(src.img(), y, j / channels, j % channels, static_cast<T>(rows[y][j]));
  EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), 0.0f, 0.0f, BO_REPEAT, 1), 0);
  EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), sx, sy, b, 1, value.empty() ? nullptr : value.data()), 0);
  std::vector<std::vector<int>> out(h, std::vector<int>(w * channels));
  for (int y = 0; y < h; ++y)
    for (int j = 0; j < w * channels; ++j) out[y][j] = Get<T>(dst.img(), y, j / channels, j % channels);
  return out;
}

using Rows = std::vector<std::vector<int>>;

Rows Zeros(int h, int w) { return Rows(h, std::vector<int>(w, 0)); }

TEST(GaussKind1, WorkedTriangleBoxes) {
  // An impulse of 240: 1 3 4 3 1 over 12 along its row.
  Rows impulse = Zeros(3, 9);
  impulse[1][4] = 240;
  Rows want = Zeros(3, 9);
  want[1] = {0, 0, 20, 60, 80, 60, 20, 0, 0};
  EXPECT_EQ(Smooth<std::uint8_t>(impulse, 1, 1.0f, 0.0f, BO_REPEAT), want);
  // 144 in a 9 x 9 image, both radii 1.
  Rows square = Zeros(9, 9);
  square[4][4] = 144;
  const int k[5] = {1, 3, 4, 3, 1};
  Rows block = Zeros(9, 9);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) block[2 + y][2 + x] = k[y] * k[x];
  EXPECT_EQ(Smooth<std::uint8_t>(square, 1, 1.0f, 1.0f, BO_REPEAT), block);
  // sigma 2.99 is radius 2: 1 3 6 8 9 8 6 3 1 over 45.
  Rows line = Zeros(1, 13);
  line[0][6] = 45;
  EXPECT_EQ(Smooth<std::uint8_t>(line, 1, 2.99f, 0.0f, BO_CONSTANT, std::vector<std::uint8_t>{0}),
            (Rows{{0, 0, 1, 3, 6, 8, 9, 8, 6, 3, 1, 0, 0}}));
  // uint16: 6000 gives 500 1500 2000 1500 500, and with both radii the centre
  // row 166 500 666 500 166 (each pass truncates).
  Rows words = Zeros(9, 9);
  words[4][4] = 6000;
  EXPECT_EQ(Smooth<std::uint16_t>(words, 1, 1.0f, 0.0f, BO_REPEAT)[4],
            (std::vector<int>{0, 0, 500, 1500, 2000, 1500, 500, 0, 0}));
  EXPECT_EQ(Smooth<std::uint16_t>(words, 1, 1.0f, 1.0f, BO_REPEAT)[4],
            (std::vector<int>{0, 0, 166, 500, 666, 500, 166, 0, 0}));
}

// uint8 rounds the lanes of whole 16-lane blocks and truncates the others:
// a 4 x 17 image whose row 1 is 6 (sigma_y 1) and its 17 x 4 transpose
// (sigma_x 1) split at the same lane.
TEST(GaussKind1, Uint8RoundingSplit) {
  Rows wide = Zeros(4, 17);
  wide[1] = std::vector<int>(17, 6);
  const Rows got = Smooth<std::uint8_t>(wide, 1, 0.0f, 1.0f, BO_REPEAT);
  for (int x = 0; x < 17; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(got[0][x], x < 16 ? 2 : 1);  // 18 / 12 = 1.5
    EXPECT_EQ(got[1][x], 2);
    EXPECT_EQ(got[2][x], x < 16 ? 2 : 1);
    EXPECT_EQ(got[3][x], 0);                // 0.5, to even
  }
  Rows tall = Zeros(17, 4);
  for (int y = 0; y < 17; ++y) tall[y][1] = 6;
  const Rows t = Smooth<std::uint8_t>(tall, 1, 1.0f, 0.0f, BO_REPEAT);
  for (int y = 0; y < 17; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(t[y][0], y < 16 ? 2 : 1);
    EXPECT_EQ(t[y][3], 0);
  }
}

TEST(GaussKind1, VoidAndConstantBorders) {
  // BO_VOID, r = 2: a 12-sample line computes positions 4-7 only; 9 samples
  // compute nothing. The others keep what dst held (here the source).
  Rows line{{12, 24, 36, 48, 60, 72, 84, 96, 108, 120, 132, 144}};
  const Rows got = Smooth<std::uint8_t>(line, 1, 2.0f, 0.0f, BO_VOID);
  for (int x : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(got[0][x], line[0][x]);
  for (int x = 4; x < 8; ++x) EXPECT_EQ(got[0][x], line[0][x]) << "a ramp is kept by a symmetric filter";
  Rows bump{{0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 0}};
  const Rows b = Smooth<std::uint8_t>(bump, 1, 2.0f, 0.0f, BO_VOID);
  EXPECT_EQ(b[0], (std::vector<int>{0, 0, 0, 0, 16, 18, 16, 12, 0, 0, 0, 0}));
  Rows nine{{5, 0, 0, 0, 90, 0, 0, 0, 5}};
  EXPECT_EQ(Smooth<std::uint8_t>(nine, 1, 2.0f, 0.0f, BO_VOID), nine);
  // BO_CONSTANT with three channels: each channel meets its own value, on
  // both axes (60, 120, 180).
  const std::vector<std::uint8_t> pixel{60, 120, 180};
  const Rows across = Smooth<std::uint8_t>(Zeros(4, 15), 3, 1.0f, 0.0f, BO_CONSTANT, pixel);
  EXPECT_EQ(std::vector<int>(across[2].begin(), across[2].begin() + 6), (std::vector<int>{20, 40, 60, 5, 10, 15}));
  const Rows down = Smooth<std::uint8_t>(Zeros(4, 15), 3, 0.0f, 1.0f, BO_CONSTANT, pixel);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(down[y][3 * x + c], (y == 0 || y == 3 ? 4 : 1) * pixel[c] / 12) << y << "," << x;
}

TEST(GaussKind1, WhiteStaysWhiteAndRadiiAreBounded) {
  for (const float sigma : {160.0f, 200.0f}) {
    TestImage src(TYP_UINT8, 40, 30, 1), dst(TYP_UINT8, 40, 30, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) Set<std::uint8_t>(src.img(), y, x, 0, 255);
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), sigma, sigma, BO_SYMMETRIC, 1), 0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(Get<std::uint8_t>(dst.img(), y, x, 0), 255) << sigma;
  }
  TestImage words(TYP_UINT16, 5, 6, 2), out(TYP_UINT16, 5, 6, 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 2; ++c) Set<std::uint16_t>(words.img(), y, x, c, 65535);
  ASSERT_EQ(GaussFilterImage(&out.img(), &words.img(), 30.0f, 25.0f, BO_CYCLIC, 1), 0);
  EXPECT_TRUE(SameSamples(out.img(), words.img())) << "64-bit sums beyond radius 24";
  const std::vector<std::uint8_t> before = out.Bytes();
  EXPECT_EQ(GaussFilterImage(&out.img(), &words.img(), 65536.0f, 0.0f, BO_REPEAT, 1), -1);
  EXPECT_EQ(out.Bytes(), before);
  TestImage rgb(TYP_UINT8, 5, 6, 3), grey(TYP_UINT8, 5, 6, 1);
  const std::vector<std::uint8_t> grey_before = grey.Bytes();
  EXPECT_EQ(GaussFilterImage(&grey.img(), &rgb.img(), 1.0f, 1.0f, BO_REPEAT, 1), -1);
  EXPECT_EQ((GaussTriangleBox8Kernel(grey.img(), rgb.img(), 1, 1, BO_REPEAT, nullptr)), -1);
  EXPECT_EQ(grey.Bytes(), grey_before);
}

// ---- the recursive filter ----------------------------------------------------

struct RealCase {
  int type, width, height, channels, border;
  float sigma_x, sigma_y;
  std::vector<double> pixel, src, want;
};

std::vector<RealCase> ReadRealCases() {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "gauss_recursive.bin",
                   std::ios::binary);
  std::vector<RealCase> cases;
  std::int32_t head[5];
  while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
    RealCase c{head[0], head[1], head[2], head[3], head[4], 0, 0, {}, {}, {}};
    float sigmas[2];
    in.read(reinterpret_cast<char*>(sigmas), sizeof sigmas);
    c.sigma_x = sigmas[0];
    c.sigma_y = sigmas[1];
    const auto read = [&](std::size_t count) {
      std::vector<double> v(count);
      in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(count * 8));
      return v;
    };
    c.pixel = read(c.channels);
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height * c.channels;
    c.src = read(count);
    c.want = read(count);
    cases.push_back(std::move(c));
  }
  return cases;
}

template <typename T>
void CheckRecursive(const RealCase& c, double tolerance) {
  // The region inside two mirrored pixels and rows of its own samples.
  TestImage big(c.type, c.width + 4, c.height + 4, c.channels, Layout::kBottomUp);
  TestImage dst(c.type, c.width, c.height, c.channels);
  double top = 0;
  for (int y = -2; y < c.height + 2; ++y)
    for (int x = -2; x < c.width + 2; ++x)
      for (int ch = 0; ch < c.channels; ++ch) {
        const std::size_t i =
            (static_cast<std::size_t>(ReflectBorderIndex(y, c.height)) * c.width +
             ReflectBorderIndex(x, c.width)) * c.channels + ch;
        Set<T>(big.img(), y + 2, x + 2, ch, static_cast<T>(c.src[i]));
        top = std::max(top, std::abs(c.src[i]));
      }
  PixImg src{};
  MakeRegionView(src, big.img(), 2, 2, c.width, c.height, false);
  std::vector<T> pixel(c.pixel.begin(), c.pixel.end());
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src, 0.0f, 0.0f, BO_REPEAT, 1), 0);
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src, c.sigma_x, c.sigma_y,
                             static_cast<BorderOption>(c.border), 1, pixel.data()),
            0);
  std::size_t i = 0;
  double worst = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      for (int ch = 0; ch < c.channels; ++ch, ++i)
        worst = std::max(worst, std::abs(static_cast<double>(Get<T>(dst.img(), y, x, ch)) - c.want[i]));
  EXPECT_LE(worst, tolerance * top);
}

TEST(GaussKind1, RecursiveFilterMatchesTheNumpyModel) {
  const std::vector<RealCase> cases = ReadRealCases();
  ASSERT_EQ(cases.size(), 48u);
  for (const RealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << TypeName(c.type) << " " << c.width << "x" << c.height
                                    << "x" << c.channels << " border " << c.border << " sigmas "
                                    << c.sigma_x << "," << c.sigma_y);
    if (c.type == TYP_REAL32) CheckRecursive<float>(c, 1e-5);
    else CheckRecursive<double>(c, 1e-9);
  }
}

template <typename T>
void CheckRecursiveProperties() {
  SCOPED_TRACE(TypeName(kPixTypeOf<T>));
  std::mt19937 rng(79);
  // A constant image stays constant.
  for (const BorderOption b : {BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT, BO_IGNORE}) {
    TestImage big(kPixTypeOf<T>, 14, 13, 2), dst(kPixTypeOf<T>, 10, 9, 2);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 14; ++x)
        for (int c = 0; c < 2; ++c) Set<T>(big.img(), y, x, c, T(7.5));
    PixImg src{};
    MakeRegionView(src, big.img(), 2, 2, 10, 9, false);
    const T pixel[2] = {T(7.5), T(7.5)};
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src, 1.0f, 3.0f, b, 1, pixel), 0);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_NEAR(Get<T>(dst.img(), y, x, 1), 7.5, 7.5 * 1e-5) << b;
  }
  // sigma 2.13 is the identity, never a NaN; so is a pass whose pole is not
  // finite.
  TestImage src(kPixTypeOf<T>, 9, 7, 1), dst(kPixTypeOf<T>, 9, 7, 1);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) Set<T>(src.img(), y, x, 0, static_cast<T>(x * 10 + y));
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 2.13f, 2.1306f, BO_REPEAT, 1), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_NEAR(Get<T>(dst.img(), y, x, 0), x * 10 + y, 1e-3);
  // Lines of one sample take their outside values from the border rule.
  TestImage column(kPixTypeOf<T>, 1, 5, 1), out(kPixTypeOf<T>, 1, 5, 1);
  for (int y = 0; y < 5; ++y) Set<T>(column.img(), y, 0, 0, T(3));
  ASSERT_EQ(GaussFilterImage(&out.img(), &column.img(), 1.0f, 0.0f, BO_SYMMETRIC, 1), 0);
  for (int y = 0; y < 5; ++y) EXPECT_NEAR(Get<T>(out.img(), y, 0, 0), 3.0, 1e-4);
  TestImage row(kPixTypeOf<T>, 6, 1, 1), row_out(kPixTypeOf<T>, 6, 1, 1);
  for (int x = 0; x < 6; ++x) Set<T>(row.img(), 0, x, 0, T(2));
  ASSERT_EQ(GaussFilterImage(&row_out.img(), &row.img(), 0.0f, 0.7f, BO_CYCLIC, 1), 0);
  for (int x = 0; x < 6; ++x) EXPECT_NEAR(Get<T>(row_out.img(), 0, x, 0), 2.0, 1e-4);
}

TEST(GaussKind1, RecursiveFilterProperties) {
  CheckRecursiveProperties<float>();
  CheckRecursiveProperties<double>();
}

TEST(GaussKind1, MemoryRefusedLeavesNothingBehind) {
  std::mt19937 rng(83);
  const auto live = piximg_testing::LiveAllocations();
  for (const int type : {TYP_UINT8, TYP_UINT16, TYP_REAL32, TYP_REAL64}) {
    SCOPED_TRACE(TypeName(type));
    TestImage src(type, 30, 20, 2), dst(type, 30, 20, 2);
    src.FillRandom(rng);
    dst.FillRandom(rng);
    const std::vector<std::uint8_t> image = src.Bytes();
    for (const int successes : {0, 1, 2}) {
      piximg_testing::FailAllocationsAfter(successes);
      EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), 1.0f, 1.0f, BO_REPEAT, 1), -2);
      piximg_testing::FailAllocationsAfter(-1);
    }
    EXPECT_EQ(src.Bytes(), image);
  }
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
}

}  // namespace

namespace {

// cv::sepFilter2D with the same kernel over N rounds once where the triangle
// box rounds after each pass: within 1 (images of whole 16-lane blocks, so
// that every quotient is rounded).
TEST(GaussKind1, TriangleBoxWithinOneOfOpenCv) {
  std::mt19937 rng(89);
  for (const int channels : {1, 3})
    for (const int r : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, radius " << r);
      const int w = 48, h = 32;
      TestImage src(TYP_UINT8, w, h, channels, Layout::kTight), dst(TYP_UINT8, w, h, channels);
      src.FillRandom(rng);
      ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), r + 0.5f, r + 0.5f, BO_REPEAT, 1), 0);
      std::vector<double> k(4 * r + 1, 0.0);
      double total = 0;
      for (int d = -2 * r; d <= 2 * r; ++d) {
        for (int m = d - r; m <= d + r; ++m)
          if (m >= -r && m <= r) k[d + 2 * r] += r + 1 - std::abs(m);
        total += k[d + 2 * r];
      }
      for (double& v : k) v /= total;
      const cv::Mat s(h, w, CV_8UC(channels), src.img().p_zero_line);
      cv::Mat want;
      cv::sepFilter2D(s, want, -1, cv::Mat(k, true), cv::Mat(k, true), cv::Point(-1, -1), 0,
                      cv::BORDER_REPLICATE);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < channels; ++c)
            ASSERT_LE(std::abs(Get<std::uint8_t>(dst.img(), y, x, c) - want.ptr<std::uint8_t>(y)[x * channels + c]), 1)
                << y << "," << x << "," << c;
    }
}

}  // namespace
