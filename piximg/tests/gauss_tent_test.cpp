// GaussFilterImage kind 2, the tent filter: uint8 and uint16 against the
// NumPy model (fixture) under every border option, in place and out; real32
// and real64 against the direct tent sum in double; worked lines, the
// rounding split of uint8 between whole 16-lane blocks and the last lanes;
// constant images; BO_VOID never exposing the destination's old contents;
// copies when no axis has a radius; radius limits, sigmas that give no pass,
// refused memory; the adapters handing their arguments on unchanged.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

TEST(GaussTent, IntegerTypesMatchTheNumpyModel) {
  ExpectModelCases("gauss_tent.bin", 91u, [](const ModelCase& c) { ExpectModelCase(c, 2, false); });
}

// ---- real types against the direct tent sum --------------------------------

struct Grid {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Grid(int r, int c) : rows(r), cols(c), v(static_cast<std::size_t>(r) * c) {}
  double& at(int y, int j) { return v[static_cast<std::size_t>(y) * cols + j]; }
  double at(int y, int j) const { return v[static_cast<std::size_t>(y) * cols + j]; }
};

int Fold(int i, int n, BorderOption b) {
  if (i >= 0 && i < n) return i;
  if (b == BO_REPEAT) return i < 0 ? 0 : n - 1;
  if (b == BO_CYCLIC) return ((i % n) + n) % n;
  const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
  return m < n ? m : 2 * n - 1 - m;
}

// One axis over n lines from `lo` on: line(k) gives the lanes of line k
// (lines around the n for BO_IGNORE).
template <typename Line>
std::vector<std::vector<double>> TentAxis(Line line, int lo, int n, int lanes, int r,
                                          BorderOption b, const std::vector<double>& constant) {
  std::vector<std::vector<double>> out;
  for (int p = 0; p < n; ++p) out.push_back(line(lo + p));
  if (r < 1 || (b == BO_VOID && n <= 2 * r)) return out;
  const double d = static_cast<double>(r + 1) * (r + 1);
  for (int p = b == BO_VOID ? r : 0; p < (b == BO_VOID ? n - r : n); ++p) {
    std::vector<double> sum(lanes, 0.0);
    for (int k = -r; k <= r; ++k) {
      const int i = p + k;
      std::vector<double> in;
      if (b == BO_IGNORE) in = line(lo + i);
      else if (b == BO_CONSTANT && (i < 0 || i >= n)) in = constant;
      else in = line(lo + Fold(i, n, b));
      for (int j = 0; j < lanes; ++j) sum[j] += (r + 1 - std::abs(k)) * in[j];
    }
    for (int j = 0; j < lanes; ++j) out[p][j] = sum[j] / d;
  }
  return out;
}

// Filters pixel columns x0 .. x0 + width - 1 of g (channels c) along x.
Grid AlongX(const Grid& g, int x0, int width, int ch, int r, BorderOption b,
            const std::vector<double>& pixel) {
  Grid out(g.rows, width * ch);
  for (int c = 0; c < ch; ++c) {
    const auto line = [&](int x) {
      std::vector<double> v(g.rows);
      for (int y = 0; y < g.rows; ++y) v[y] = g.at(y, x * ch + c);
      return v;
    };
    const auto res = TentAxis(line, x0, width, g.rows, r, b, std::vector<double>(g.rows, pixel[c]));
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < g.rows; ++y) out.at(y, x * ch + c) = res[x][y];
  }
  return out;
}

Grid AlongY(const Grid& g, int y0, int height, int ch, int r, BorderOption b,
            const std::vector<double>& pixel) {
  const auto line = [&](int y) {
    return std::vector<double>(g.v.begin() + static_cast<std::ptrdiff_t>(y) * g.cols,
                               g.v.begin() + static_cast<std::ptrdiff_t>(y + 1) * g.cols);
  };
  std::vector<double> constant(g.cols);
  for (int j = 0; j < g.cols; ++j) constant[j] = pixel[j % ch];
  const auto res = TentAxis(line, y0, height, g.cols, r, b, constant);
  Grid out(height, g.cols);
  for (int y = 0; y < height; ++y)
    for (int j = 0; j < g.cols; ++j) out.at(y, j) = res[y][j];
  return out;
}

Grid Columns(const Grid& g, int from, int count) {
  Grid out(g.rows, count);
  for (int y = 0; y < g.rows; ++y)
    for (int j = 0; j < count; ++j) out.at(y, j) = g.at(y, from + j);
  return out;
}

// The tent of a real image in double: real32 along x first (the rows beyond
// the region entering the y pass unfiltered), real64 along y first (over the
// columns beside the region too).
Grid DirectTent(const Grid& big, int x0, int y0, int w, int h, int ch, int rx, int ry,
                BorderOption b, const std::vector<double>& pixel, bool x_first) {
  Grid g = big;
  if (b != BO_IGNORE) {
    Grid cut(h, w * ch);
    for (int y = 0; y < h; ++y)
      for (int j = 0; j < w * ch; ++j) cut.at(y, j) = big.at(y0 + y, x0 * ch + j);
    g = cut;
    x0 = y0 = 0;
  }
  if (rx < 1 && ry < 1) {
    Grid out(h, w * ch);
    for (int y = 0; y < h; ++y)
      for (int j = 0; j < w * ch; ++j) out.at(y, j) = g.at(y0 + y, x0 * ch + j);
    return out;
  }
  if (x_first) {
    Grid rows(h, g.cols);
    for (int y = 0; y < h; ++y)
      for (int j = 0; j < g.cols; ++j) rows.at(y, j) = g.at(y0 + y, j);
    const Grid hx = AlongX(rows, x0, w, ch, rx, b, pixel);
    Grid full = Columns(g, x0 * ch, w * ch);
    for (int y = 0; y < h; ++y)
      for (int j = 0; j < w * ch; ++j) full.at(y0 + y, j) = hx.at(y, j);
    return AlongY(full, y0, h, ch, ry, b, pixel);
  }
  const int mx = b == BO_IGNORE && rx >= 1 ? rx : 0;
  const Grid v = AlongY(Columns(g, (x0 - mx) * ch, (w + 2 * mx) * ch), y0, h, ch, ry, b, pixel);
  return AlongX(v, mx, w, ch, rx, b, pixel);
}

template <typename T>
void CheckRealAgainstDirectSum(float tolerance) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> sample(-500.0, 500.0);
  const struct {
    int w, h, ch;
    float sx, sy;
  } shapes[] = {{9, 7, 1, 1.0f, 1.0f},   {6, 11, 3, 0.5f, 2.0f}, {13, 5, 2, 2.6f, 0.0f},
                {5, 9, 4, 0.0f, 1.5f},    {4, 3, 1, 3.5f, 2.5f},  {37, 19, 1, 4.0f, 3.0f},
                {7, 6, 3, 0.3f, 0.3f}};
  for (int bo = BO_IGNORE; bo <= BO_VOID; ++bo)
    for (const auto& s : shapes) {
      const BorderOption b = static_cast<BorderOption>(bo);
      SCOPED_TRACE(testing::Message() << TypeName(kPixTypeOf<T>) << " " << s.w << "x" << s.h
                                      << "x" << s.ch << " border " << bo << " sigmas " << s.sx
                                      << "," << s.sy);
      const int rx = GaussTentRadius(s.sx), ry = GaussTentRadius(s.sy);
      const int mx = b == BO_IGNORE ? std::max(rx, 0) + 1 : 0, my = b == BO_IGNORE ? std::max(ry, 0) + 2 : 0;
      const int bw = s.w + 2 * mx, bh = s.h + 2 * my;
      TestImage big(kPixTypeOf<T>, bw, bh, s.ch, Layout::kBottomUp);
      Grid g(bh, bw * s.ch);
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
          for (int c = 0; c < s.ch; ++c) {
            const T v = static_cast<T>(sample(rng));
            Set<T>(big.img(), y, x, c, v);
            g.at(y, x * s.ch + c) = v;
          }
      const std::vector<std::uint8_t> image = big.Bytes();
      std::vector<T> pixel(s.ch);
      std::vector<double> pixel_d(s.ch);
      for (int c = 0; c < s.ch; ++c) pixel_d[c] = pixel[c] = static_cast<T>(sample(rng));
      PixImg src{};
      MakeRegionView(src, big.img(), mx, my, s.w, s.h, false);
      TestImage dst(kPixTypeOf<T>, s.w, s.h, s.ch);
      ASSERT_EQ(GaussFilterImage(&dst.img(), &src, s.sx, s.sy, b, 2, pixel.data()), 0);
      const Grid want = DirectTent(g, mx, my, s.w, s.h, s.ch, rx, ry, b, pixel_d,
                                   std::is_same_v<T, float>);
      double worst = 0.0;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          for (int c = 0; c < s.ch; ++c)
            worst = std::max(worst, std::abs(Get<T>(dst.img(), y, x, c) - want.at(y, x * s.ch + c)));
      EXPECT_LE(worst, tolerance * 1000.0);
      EXPECT_EQ(big.Bytes(), image);
      EXPECT_TRUE(dst.CanariesIntact());
    }
}

TEST(GaussTent, RealTypesFollowTheDirectTentSum) {
  CheckRealAgainstDirectSum<float>(1e-4f);
  CheckRealAgainstDirectSum<double>(1e-10f);
}

// ---- worked lines ----------------------------------------------------------

template <typename T>
std::vector<double> FilterLine(const std::vector<double>& line, bool along_x, float sigma,
                               BorderOption b, T border = 0) {
  const int n = static_cast<int>(line.size());
  TestImage src(kPixTypeOf<T>, along_x ? n : 1, along_x ? 1 : n, 1), dst(kPixTypeOf<T>, along_x ? n : 1, along_x ? 1 : n, 1);
  for (int i = 0; i < n; ++i) Set<T>(src.img(), along_x ? 0 : i, along_x ? i : 0, 0, static_cast<T>(line[i]));
  EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), along_x ? sigma : 0.0f, along_x ? 0.0f : sigma, b, 2, &border), 0);
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) out[i] = Get<T>(dst.img(), along_x ? 0 : i, along_x ? i : 0, 0);
  return out;
}

TEST(GaussTent, WorkedLines) {
  using V = std::vector<double>;
  // uint16 truncates: 3/4 and 6/4 give 0 and 1.
  EXPECT_EQ(FilterLine<std::uint16_t>({0, 3, 0}, true, 0.5f, BO_REPEAT), (V{0, 1, 0}));
  EXPECT_EQ(FilterLine<std::uint16_t>({0, 0, 0, 0, 100, 100, 100, 100}, false, 0.5f, BO_REPEAT),
            (V{0, 0, 0, 25, 75, 100, 100, 100}));
  // A one-sample line under BO_CONSTANT, r = 1: 2x / 4.
  EXPECT_EQ(FilterLine<std::uint16_t>({101}, true, 0.5f, BO_CONSTANT), (V{50}));
  // real64, r = 1 and r = 3 (weights 1 2 3 4 3 2 1 over 16).
  EXPECT_EQ(FilterLine<double>({0, 0, 4, 0, 0}, true, 0.5f, BO_REPEAT), (V{0, 1, 2, 1, 0}));
  EXPECT_EQ(FilterLine<double>({0, 0, 0, 16, 0, 0, 0}, false, 1.5f, BO_REPEAT),
            (V{1, 2, 3, 4, 3, 2, 1}));
  EXPECT_EQ(FilterLine<float>({0, 0, 4, 0, 0}, false, 0.5f, BO_REPEAT), (V{0, 1, 2, 1, 0}));
  // A radius longer than the line folds again and again: a constant line.
  EXPECT_EQ(FilterLine<float>({7, 7}, true, 2.5f, BO_CYCLIC), (V{7, 7}));
  EXPECT_EQ(FilterLine<std::uint8_t>({9, 9, 9}, true, 20.0f, BO_SYMMETRIC), (V{9, 9, 9}));
  // BO_VOID, r = 2: 5 samples filter the middle one only, 4 none.
  EXPECT_EQ(FilterLine<float>({9, 0, 0, 0, 9}, true, 1.0f, BO_VOID), (V{9, 0, 2, 0, 9}));
  EXPECT_EQ(FilterLine<float>({9, 0, 0, 9}, true, 1.0f, BO_VOID), (V{9, 0, 0, 9}));
}

TEST(GaussTent, RealImpulseGivesTheTentExactly) {
  for (const BorderOption b : {BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT}) {
    TestImage src(TYP_REAL32, 5, 5, 1), dst(TYP_REAL32, 5, 5, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) Set<float>(src.img(), y, x, 0, y == 2 && x == 2 ? 16.0f : 0.0f);
    const float zero = 0.0f;
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), 0.5f, 0.5f, b, 2, &zero), 0);
    const float want[5][5] = {{0, 0, 0, 0, 0}, {0, 1, 2, 1, 0}, {0, 2, 4, 2, 0}, {0, 1, 2, 1, 0},
                              {0, 0, 0, 0, 0}};
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(Get<float>(dst.img(), y, x, 0), want[y][x]) << b;
  }
}

// uint8 rounds its quotients half to even in the lanes of whole 16-lane
// blocks and truncates in the last lanes mod 16, in both passes: lanes are
// the rows of the x pass and the samples of a row in the y pass. A 3 x 17
// image of rows 0 3 0 filtered along x, and its transpose along y, show the
// split at the same place: 0.75 1.5 0.75 gives 1 2 1 in lanes 0-15 and
// 0 1 0 in lane 16.
TEST(GaussTent, Uint8RoundsWholeBlocksAndTruncatesTheRest) {
  for (const bool along_x : {true, false}) {
    const int w = along_x ? 3 : 17, h = along_x ? 17 : 3;
    TestImage src(TYP_UINT8, w, h, 1), dst(TYP_UINT8, w, h, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        Set<std::uint8_t>(src.img(), y, x, 0, (along_x ? x : y) == 1 ? 3 : 0);
    const std::uint8_t zero = 0;
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), along_x ? 0.5f : 0.0f,
                               along_x ? 0.0f : 0.5f, BO_CONSTANT, 2, &zero),
              0);
    for (int lane = 0; lane < 17; ++lane)
      for (int pos = 0; pos < 3; ++pos) {
        const int y = along_x ? lane : pos, x = along_x ? pos : lane;
        const int want = lane < 16 ? (pos == 1 ? 2 : 1) : (pos == 1 ? 1 : 0);
        EXPECT_EQ(Get<std::uint8_t>(dst.img(), y, x, 0), want) << along_x << " " << y << "," << x;
      }
  }
}

// ---- constant images, BO_VOID, copies --------------------------------------

template <typename T>
void CheckConstantStays(T value, float sigma, int w, int h, int ch) {
  for (int bo = BO_IGNORE; bo <= BO_VOID; ++bo) {
    SCOPED_TRACE(testing::Message() << TypeName(kPixTypeOf<T>) << " sigma " << sigma
                                    << " border " << bo);
    const int r = GaussTentRadius(sigma);
    const int m = bo == BO_IGNORE ? r : 0;
    TestImage big(kPixTypeOf<T>, w + 2 * m, h + 2 * m, ch), dst(kPixTypeOf<T>, w, h, ch);
    for (int y = 0; y < h + 2 * m; ++y)
      for (int x = 0; x < w + 2 * m; ++x)
        for (int c = 0; c < ch; ++c) Set<T>(big.img(), y, x, c, value);
    PixImg src{};
    MakeRegionView(src, big.img(), m, m, w, h, false);
    const std::vector<T> pixel(ch, value);
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src, sigma, sigma, static_cast<BorderOption>(bo), 2,
                               pixel.data()),
              0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < ch; ++c) ASSERT_EQ(Get<T>(dst.img(), y, x, c), value) << y << "," << x;
  }
}

TEST(GaussTent, ConstantImagesStayConstant) {
  CheckConstantStays<std::uint8_t>(255, 2.0f, 20, 18, 3);
  CheckConstantStays<std::uint8_t>(201, 40.0f, 40, 33, 1);
  CheckConstantStays<std::uint16_t>(65535, 90.0f, 9, 190, 1);   // radius 180, 32-bit sums
  CheckConstantStays<std::uint16_t>(65535, 200.0f, 7, 5, 2);    // radius 400, 64-bit sums
  CheckConstantStays<std::uint16_t>(40000, 1.5f, 17, 4, 4);
  CheckConstantStays<double>(0.25, 3.0f, 11, 12, 2);
  CheckConstantStays<float>(0.5f, 2.0f, 11, 12, 1);
}

// The positions a pass does not compute take the pass's input, so the
// result never depends on what dst held.
TEST(GaussTent, VoidBorderNeverShowsTheOldDestination) {
  std::mt19937 rng(43);
  for (const int type : {TYP_UINT8, TYP_UINT16, TYP_REAL32, TYP_REAL64})
    for (const auto& size : {std::pair{4, 30}, std::pair{30, 4}, std::pair{3, 3}, std::pair{9, 12}}) {
      SCOPED_TRACE(testing::Message() << TypeName(type) << " " << size.first << "x" << size.second);
      TestImage src(type, size.first, size.second, 2), a(type, size.first, size.second, 2),
          b(type, size.first, size.second, 2);
      src.FillRandom(rng);
      a.FillRandom(rng);
      b.FillRandom(rng);
      if (type == TYP_REAL32 || type == TYP_REAL64)
        for (int y = 0; y < size.second; ++y)
          for (int x = 0; x < size.first; ++x)
            for (int c = 0; c < 2; ++c) {
              if (type == TYP_REAL32) Set<float>(src.img(), y, x, c, static_cast<float>(x * 3 + y + c));
              else Set<double>(src.img(), y, x, c, x * 3 + y + c);
            }
      ASSERT_EQ(GaussFilterImage(&a.img(), &src.img(), 1.0f, 1.0f, BO_VOID, 2), 0);
      ASSERT_EQ(GaussFilterImage(&b.img(), &src.img(), 1.0f, 1.0f, BO_VOID, 2), 0);
      EXPECT_TRUE(SameSamples(a.img(), b.img()));
    }
}

// Both radii below 1 copy the source bit for bit under every option, the
// real types under BO_IGNORE included (no running difference of R = 1).
TEST(GaussTent, NoRadiusCopies) {
  std::mt19937 rng(47);
  for (const int type : {TYP_UINT8, TYP_UINT16, TYP_REAL32, TYP_REAL64})
    for (int bo = BO_IGNORE; bo <= BO_VOID; ++bo)
      for (const auto& sigmas : {std::pair{0.3f, 0.4f}, std::pair{0.0f, 0.2f}}) {
        SCOPED_TRACE(testing::Message() << TypeName(type) << " border " << bo);
        TestImage src(type, 5, 4, 1), dst(type, 5, 4, 1);
        src.FillRandom(rng);
        if (type == TYP_REAL64) {
          Set<double>(src.img(), 0, 0, 0, 1e20);
          Set<double>(src.img(), 0, 1, 0, 1.0);
          Set<double>(src.img(), 0, 2, 0, 3.0);
        }
        const double value = 0;
        ASSERT_EQ(GaussFilterImage(&dst.img(), &src.img(), sigmas.first, sigmas.second,
                                   static_cast<BorderOption>(bo), 2, &value),
                  0);
        EXPECT_TRUE(SameSamples(dst.img(), src.img()));
      }
}

// ---- limits and refusals ---------------------------------------------------

TEST(GaussTent, RadiiBeyondTheExactRangeAreRefused) {
  std::mt19937 rng(53);
  const struct {
    int type;
    float refused, accepted;
  } cases[] = {{TYP_UINT8, 1450.5f, 1450.0f},
               {TYP_UINT16, 23170.0f, 23169.5f},
               {TYP_REAL32, 23170.0f, 23169.5f},
               {TYP_REAL64, 23170.0f, 23169.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(TypeName(c.type));
    TestImage src(c.type, 3, 2, 1), dst(c.type, 3, 2, 1);
    src.FillRandom(rng);
    dst.FillRandom(rng);
    const std::vector<std::uint8_t> before = dst.Bytes();
    EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), c.refused, 0.0f, BO_REPEAT, 2), -1);
    EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), 0.5f, c.refused, BO_CYCLIC, 2), -1);
    EXPECT_EQ(dst.Bytes(), before);
    EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), c.accepted, 0.0f, BO_REPEAT, 2), 0);
  }
}

TEST(GaussTent, SigmasWithoutARadiusMakeNoPass) {
  std::mt19937 rng(59);
  TestImage src(TYP_UINT8, 20, 17, 1), a(TYP_UINT8, 20, 17, 1), b(TYP_UINT8, 20, 17, 1);
  src.FillRandom(rng);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Through the entry a sigma that is not finite is refused.
  EXPECT_EQ(GaussFilterImage(&a.img(), &src.img(), nan, 1.0f, BO_REPEAT, 2), -1);
  EXPECT_EQ(GaussFilterImage(&a.img(), &src.img(), 1.0f, inf, BO_REPEAT, 2), -1);
  // Called directly, NaN and 2 sigma >= 2^31 filter nothing along their axis.
  ASSERT_EQ(GaussFilterImage(&b.img(), &src.img(), 0.0f, 1.5f, BO_REPEAT, 2), 0);
  for (const float none : {nan, 1073741824.0f, 3e38f}) {
    ASSERT_EQ((GaussFilterKind2Kernel<std::uint8_t, BO_REPEAT>(a.img(), src.img(), 1, 1, none,
                                                                 1.5f, nullptr)),
              0);
    EXPECT_TRUE(SameSamples(a.img(), b.img()));
    ASSERT_EQ((GaussFilterKind2Kernel<std::uint8_t, BO_REPEAT>(a.img(), src.img(), 1, 1, none,
                                                                 none, nullptr)),
              0);
    EXPECT_TRUE(SameSamples(a.img(), src.img()));
  }
  EXPECT_EQ(GaussTentRadius(1.74f), 3);
  EXPECT_EQ(GaussTentRadius(0.49f), 0);
  EXPECT_EQ(GaussTentRadius(1073741760.0f), 2147483520);
  EXPECT_EQ(GaussTentRadius(1073741824.0f), INT_MIN);
  EXPECT_EQ(GaussTentRadius(nan), INT_MIN);
}

TEST(GaussTent, ChannelCountsThatDifferAreRefused) {
  TestImage src(TYP_UINT8, 6, 5, 3), dst(TYP_UINT8, 6, 5, 1);
  const std::vector<std::uint8_t> before = dst.Bytes();
  EXPECT_EQ(GaussFilterImage(&dst.img(), &src.img(), 1.0f, 1.0f, BO_REPEAT, 2), -1);
  EXPECT_EQ((GaussFilterTentKernel<std::uint8_t>(dst.img(), src.img(), 2, 2, BO_REPEAT, nullptr)),
            -1);
  EXPECT_EQ(dst.Bytes(), before);
}

TEST(GaussTent, MemoryRefusedLeavesNothingBehind) {
  std::mt19937 rng(61);
  const auto live = piximg_testing::LiveAllocations();
  for (const int type : {TYP_UINT8, TYP_UINT16, TYP_REAL32, TYP_REAL64})
    for (const BorderOption b : {BO_REPEAT, BO_IGNORE, BO_VOID}) {
      SCOPED_TRACE(testing::Message() << TypeName(type) << " border " << b);
      TestImage big(type, 40, 30, 2), dst(type, 30, 20, 2);
      big.FillRandom(rng);
      dst.FillRandom(rng);
      PixImg src{};
      MakeRegionView(src, big.img(), 5, 5, 30, 20, false);
      const std::vector<std::uint8_t> before = dst.Bytes(), image = big.Bytes();
      for (const int successes : {0, 1, 2}) {
        piximg_testing::FailAllocationsAfter(successes);
        EXPECT_EQ(GaussFilterImage(&dst.img(), &src, 1.0f, 1.0f, b, 2), -2);
        piximg_testing::FailAllocationsAfter(-1);
        EXPECT_EQ(dst.Bytes(), before);
      }
      // In place the driver's copy is the first request.
      PixImg same = src;
      piximg_testing::FailAllocationsAfter(0);
      EXPECT_EQ(GaussFilterImage(&same, &src, 1.0f, 1.0f, b, 2), -2);
      piximg_testing::FailAllocationsAfter(-1);
      EXPECT_EQ(big.Bytes(), image);
    }
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
}

// ---- the adapters ----------------------------------------------------------

struct Recorded {
  int calls = 0, border = -1;
  const void* value = nullptr;
  float sx = 0, sy = 0;
};
Recorded recorded;

int Record(PixImg&, const PixImg&, int border, const std::uint8_t* value, float sx, float sy) {
  recorded = {recorded.calls + 1, border, value, sx, sy};
  return -6;
}

template <BorderOption BO>
void CheckAdapter() {
  TestImage src(TYP_UINT8, 4, 3, 1), dst(TYP_UINT8, 4, 3, 1);
  std::mt19937 rng(BO);
  src.FillRandom(rng);
  const std::uint8_t pixel = 7;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto call = [&](float sx, float sy, const std::uint8_t* value) {
    return GaussKindAdapter<std::uint8_t, BO, Record>(dst.img(), src.img(), sx, sy, value);
  };
  recorded = {};
  EXPECT_EQ(call(0.0f, 1.5f, &pixel), -6);  // the target's code, unchanged
  EXPECT_EQ(recorded.calls, 1);
  EXPECT_EQ(recorded.border, static_cast<int>(BO));
  EXPECT_EQ(recorded.value, &pixel);
  EXPECT_EQ(recorded.sx, 0.0f);
  EXPECT_EQ(recorded.sy, 1.5f);
  EXPECT_EQ(call(2.25f, nan, nullptr), -6);
  EXPECT_EQ(recorded.value, nullptr);
  EXPECT_EQ(recorded.sx, 2.25f);
  EXPECT_TRUE(std::isnan(recorded.sy));
  // Both sigmas 0 (-0 too) copy without reaching the target.
  EXPECT_EQ(call(-0.0f, 0.0f, nullptr), 0);
  EXPECT_EQ(recorded.calls, 2);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
}

TEST(GaussTent, AdaptersHandTheirArgumentsOn) {
  CheckAdapter<BO_IGNORE>();
  CheckAdapter<BO_REPEAT>();
  CheckAdapter<BO_CYCLIC>();
  CheckAdapter<BO_SYMMETRIC>();
  CheckAdapter<BO_CONSTANT>();
  CheckAdapter<BO_VOID>();
}

}  // namespace
