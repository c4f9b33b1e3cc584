// The scaler: worked rows, random geometries of both types and qualities
// against plain references written from the definitions, Pillow's resizes,
// ratios beyond 256, in-place and overlapping calls, refusals, allocation
// failures and pyramid filling.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "piximg/internal/allocation_probe.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximg/scale_pyramid.h"
#include "piximg/scale_with_quality.h"
#include "piximg/testing/pnm_files.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/fixture_files.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::Pnm;
using piximg_test::ReadPnm;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

constexpr auto ScalePixel8 = piximg::Scale<std::uint8_t, QO_PIXEL>;
constexpr auto ScaleSubpixel8 = piximg::Scale<std::uint8_t, QO_SUBPIXEL>;
constexpr auto ScalePixelReal32 = piximg::Scale<real32_t, QO_PIXEL>;
constexpr auto ScaleSubpixelReal32 = piximg::Scale<real32_t, QO_SUBPIXEL>;

// ---- plain references -------------------------------------------------------

// Samples as doubles (8-bit values or floats), row-major with channels.
struct Plane {
  int width = 0, height = 0, channels = 1;
  std::vector<double> v;
  double& at(int y, int x, int c) {
    return v[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
  double at(int y, int x, int c) const {
    return v[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

Plane Blank(int width, int height, int channels) {
  Plane p;
  p.width = width;
  p.height = height;
  p.channels = channels;
  p.v.assign(static_cast<std::size_t>(width) * height * channels, 0.0);
  return p;
}

double SampleValue(const PixImg& img, int y, int x, int c) {
  const std::uint64_t bits = GetSample(img, y, x, c);
  if (img.scalar_type == TYP_REAL32) {
    float f;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &b, 4);
    return f;
  }
  return static_cast<double>(bits);
}

Plane FromImage(const PixImg& img) {
  Plane p = Blank(img.width, img.height, img.channels);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) p.at(y, x, c) = SampleValue(img, y, x, c);
  return p;
}

// The mean of the source lines whose centre lies in destination line j:
// line i goes to floor((2i + 1) * D / (2S)). Bytes round half up; floats sum
// in line order.
double LineMean(const std::vector<double>& line, int d, int j, bool bytes) {
  const std::int64_t s = static_cast<std::int64_t>(line.size());
  std::uint64_t isum = 0;
  float fsum = 0.0f;
  std::int64_t m = 0;
  for (std::int64_t i = 0; i < s; ++i) {
    if ((2 * i + 1) * d / (2 * s) != j) continue;
    if (bytes) isum += static_cast<std::uint64_t>(line[i]);
    else fsum = m == 0 ? static_cast<float>(line[i]) : fsum + static_cast<float>(line[i]);
    ++m;
  }
  if (bytes) return static_cast<double>((2 * isum + m) / (2 * m));
  return fsum / static_cast<float>(m);
}

Plane ShrinkRowsRef(const Plane& a, int height, bool bytes) {
  Plane r = Blank(a.width, height, a.channels);
  for (int x = 0; x < a.width; ++x)
    for (int c = 0; c < a.channels; ++c) {
      std::vector<double> line;
      for (int y = 0; y < a.height; ++y) line.push_back(a.at(y, x, c));
      for (int j = 0; j < height; ++j) r.at(j, x, c) = LineMean(line, height, j, bytes);
    }
  return r;
}

Plane ShrinkColumnsRef(const Plane& a, int width, bool bytes) {
  Plane r = Blank(width, a.height, a.channels);
  for (int y = 0; y < a.height; ++y)
    for (int c = 0; c < a.channels; ++c) {
      std::vector<double> line;
      for (int x = 0; x < a.width; ++x) line.push_back(a.at(y, x, c));
      for (int j = 0; j < width; ++j) r.at(y, j, c) = LineMean(line, width, j, bytes);
    }
  return r;
}

// Source line of destination line i by the nearest rule.
int NearestRef(int i, int s, int d) {
  const float v = (static_cast<float>(i) + 0.5f) * (static_cast<float>(s) / static_cast<float>(d));
  const int k = static_cast<int>(v);
  return k > s - 1 ? s - 1 : k;
}

struct Lerp {
  int a, b;
  float w;
};
Lerp LerpRef(int i, int s, int d) {
  const float g = (static_cast<float>(i) + 0.5f) * (static_cast<float>(s) / static_cast<float>(d)) -
                  0.5f;
  int a = static_cast<int>(g);
  if (a < 0) a = 0;
  if (a > s - 1) a = s - 1;
  const int b = a + 1 < s ? a + 1 : s - 1;
  float w = g - static_cast<float>(a);
  if (w <= 0.0f) w = 0.0f;
  if (w > 1.0f) w = 1.0f;
  return {a, b, w};
}

Plane EnlargeRef(const Plane& a, int width, int height, QualityOption q, bool bytes) {
  Plane r = Blank(width, height, a.channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < a.channels; ++c) {
        if (q == QO_PIXEL) {
          r.at(y, x, c) = a.at(NearestRef(y, a.height, height), NearestRef(x, a.width, width), c);
          continue;
        }
        const Lerp ly = LerpRef(y, a.height, height), lx = LerpRef(x, a.width, width);
        const float p00 = static_cast<float>(a.at(ly.a, lx.a, c));
        const float p01 = static_cast<float>(a.at(ly.a, lx.b, c));
        const float p10 = static_cast<float>(a.at(ly.b, lx.a, c));
        const float p11 = static_cast<float>(a.at(ly.b, lx.b, c));
        const float wx = lx.w, wy = ly.w;
        if (bytes) {
          const float v = p01 * wx * (1 - wy) + p00 * (1 - wx) * (1 - wy) + p10 * (1 - wx) * wy +
                          p11 * wx * wy + 0.5f;
          r.at(y, x, c) = v >= 255.0f ? 255.0 : std::floor(v);
        } else {
          r.at(y, x, c) = (1 - wx) * (p00 + wy * (p10 - p00)) + wx * (p01 + wy * (p11 - p01));
        }
      }
  return r;
}

Plane ScaleRef(const PixImg& src, int width, int height, QualityOption q) {
  const bool bytes = src.scalar_type == TYP_UINT8;
  Plane p = FromImage(src);
  // Shrinking first, rows before columns; then the enlarging pass.
  if (height < p.height) p = ShrinkRowsRef(p, height, bytes);
  if (width < p.width) p = ShrinkColumnsRef(p, width, bytes);
  if (width > p.width || height > p.height) p = EnlargeRef(p, width, height, q, bytes);
  return p;
}

::testing::AssertionResult Matches(const PixImg& img, const Plane& want, double tolerance = 0) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) {
        const double got = SampleValue(img, y, x, c), w = want.at(y, x, c);
        if (!(std::fabs(got - w) <= tolerance))
          return ::testing::AssertionFailure()
                 << "(" << y << ", " << x << ", " << c << "): " << got << " vs " << w;
      }
  return ::testing::AssertionSuccess();
}

void FillFloats(TestImage& t, std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-300.0f, 300.0f);
  PixImg& img = t.img();
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) {
        const float f = value(rng);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        SetSample(img, y, x, c, bits);
      }
}

void SetRow(PixImg& img, int y, const std::vector<int>& v) {
  for (std::size_t x = 0; x < v.size(); ++x) SetSample(img, y, static_cast<int>(x), 0, v[x]);
}

std::vector<int> RowOf(const PixImg& img, int y) {
  std::vector<int> v;
  for (int x = 0; x < img.width; ++x) v.push_back(static_cast<int>(GetSample(img, y, x, 0)));
  return v;
}

// ---- worked cases -----------------------------------------------------------

TEST(Scale, WorkedRowsAndColumns) {
  ForBothVectorPaths([] {
    // Four rows to three: row 0, the mean of rows 1 and 2 (halves up), row 3.
    TestImage four(TYP_UINT8, 1, 4, 1), three(TYP_UINT8, 1, 3, 1);
    for (int y = 0; y < 4; ++y) SetSample(four.img(), y, 0, 0, std::vector<int>{7, 1, 2, 9}[y]);
    ASSERT_EQ(ScalePixel8(three.img(), four.img()), 0);
    EXPECT_EQ(GetSample(three.img(), 0, 0, 0), 7u);
    EXPECT_EQ(GetSample(three.img(), 1, 0, 0), 2u);
    EXPECT_EQ(GetSample(three.img(), 2, 0, 0), 9u);

    // By three: 0, 0, 1 gives 0 and 0, 1, 1 gives 1; by two: 1, 2 gives 2.
    TestImage row(TYP_UINT8, 6, 1, 1), thirds(TYP_UINT8, 2, 1, 1);
    SetRow(row.img(), 0, {0, 0, 1, 0, 1, 1});
    ASSERT_EQ(ScaleSubpixel8(thirds.img(), row.img()), 0);
    EXPECT_EQ(RowOf(thirds.img(), 0), (std::vector<int>{0, 1}));
    TestImage pair(TYP_UINT8, 2, 1, 1), one(TYP_UINT8, 1, 1, 1);
    SetRow(pair.img(), 0, {1, 2});
    ASSERT_EQ(ScalePixel8(one.img(), pair.img()), 0);
    EXPECT_EQ(GetSample(one.img(), 0, 0, 0), 2u);

    // Two samples to five by the nearest rule: columns 0, 0, 1, 1, 1.
    TestImage five(TYP_UINT8, 5, 1, 1);
    SetRow(pair.img(), 0, {10, 20});
    ASSERT_EQ(ScalePixel8(five.img(), pair.img()), 0);
    EXPECT_EQ(RowOf(five.img(), 0), (std::vector<int>{10, 10, 20, 20, 20}));

    // 0, 255 to four samples bilinearly: the edges repeat, the inside blends.
    TestImage quad(TYP_UINT8, 4, 1, 1);
    SetRow(pair.img(), 0, {0, 255});
    ASSERT_EQ(ScaleSubpixel8(quad.img(), pair.img()), 0);
    EXPECT_EQ(RowOf(quad.img(), 0), (std::vector<int>{0, 64, 191, 255}));

    // Width shrinking while height grows: columns averaged first, rows then
    // interpolated from the averaged image.
    TestImage block(TYP_UINT8, 4, 2, 1), mixed(TYP_UINT8, 2, 4, 1);
    SetRow(block.img(), 0, {0, 1, 100, 101});
    SetRow(block.img(), 1, {200, 201, 50, 51});
    ASSERT_EQ(ScalePixel8(mixed.img(), block.img()), 0);
    EXPECT_EQ(RowOf(mixed.img(), 0), (std::vector<int>{1, 101}));
    EXPECT_EQ(RowOf(mixed.img(), 1), (std::vector<int>{1, 101}));
    EXPECT_EQ(RowOf(mixed.img(), 2), (std::vector<int>{201, 51}));
    EXPECT_EQ(RowOf(mixed.img(), 3), (std::vector<int>{201, 51}));
    for (TestImage* t : {&four, &three, &row, &thirds, &pair, &one, &five, &quad, &mixed})
      EXPECT_TRUE(t->CanariesIntact());
  });
}

TEST(Scale, EqualSizesCopy) {
  std::mt19937 rng(3);
  TestImage b(TYP_UINT8, 13, 7, 3, Layout::kBottomUp), bd(TYP_UINT8, 13, 7, 3);
  TestImage f(TYP_REAL32, 13, 7, 2), fd(TYP_REAL32, 13, 7, 2, Layout::kTight);
  b.FillRandom(rng);
  f.FillRandom(rng);  // any bits, NaNs included, move unchanged
  for (auto scale : {ScalePixel8, ScaleSubpixel8}) {
    ASSERT_EQ(scale(bd.img(), b.img()), 0);
    EXPECT_TRUE(SameSamples(bd.img(), b.img()));
  }
  for (auto scale : {ScalePixelReal32, ScaleSubpixelReal32}) {
    ASSERT_EQ(scale(fd.img(), f.img()), 0);
    EXPECT_TRUE(SameSamples(fd.img(), f.img()));
  }
}

// ---- random geometries against the references -------------------------------

struct Geometry {
  int sw, sh, dw, dh;
};

const Geometry kGeometries[] = {
    {32, 48, 16, 16},  {40, 30, 20, 15},  {41, 33, 13, 7},   {64, 8, 16, 8},   {64, 8, 21, 8},
    {300, 7, 100, 7},  {301, 5, 73, 5},   {10, 10, 3, 3},    {7, 9, 2, 4},     {5, 3, 17, 11},
    {2, 2, 64, 33},    {33, 17, 66, 34},  {12, 9, 36, 27},   {30, 5, 10, 12},  {9, 40, 27, 8},
    {1, 1, 5, 4},      {37, 1, 100, 1},   {1, 29, 1, 3},     {100, 3, 33, 3},  {260, 2, 1, 2},
    {96, 64, 32, 64},  {17, 3, 17, 9},    {129, 70, 40, 70}, {64, 64, 63, 65},
    {1000, 7, 800, 5}, {203, 9, 150, 7},  {97, 4, 49, 4},
};

TEST(Scale, RandomBytesMatchTheDefinition) {
  std::mt19937 rng(21);
  ForBothVectorPaths([&] {
    for (const Geometry& g : kGeometries)
      for (int channels : {1, 3, 4})
        for (QualityOption q : {QO_PIXEL, QO_SUBPIXEL}) {
          const Layout layout = channels == 3 ? Layout::kBottomUp : Layout::kPadded;
          SCOPED_TRACE(::testing::Message() << g.sw << "x" << g.sh << " -> " << g.dw << "x"
                                            << g.dh << ", " << channels << " ch, quality " << q);
          TestImage src(TYP_UINT8, g.sw, g.sh, channels, layout, 1);
          TestImage dst(TYP_UINT8, g.dw, g.dh, channels, Layout::kPadded, 3);
          src.FillRandom(rng);
          const auto before = src.Bytes();
          ASSERT_EQ((q == QO_PIXEL ? ScalePixel8 : ScaleSubpixel8)(dst.img(), src.img()), 0);
          EXPECT_TRUE(Matches(dst.img(), ScaleRef(src.img(), g.dw, g.dh, q)));
          EXPECT_TRUE(dst.CanariesIntact());
          EXPECT_EQ(src.Bytes(), before);
        }
  });
}

TEST(Scale, RandomFloatsMatchTheDefinition) {
  std::mt19937 rng(22);
  ForBothVectorPaths([&] {
    for (const Geometry& g : kGeometries)
      for (int channels : {1, 3})
        for (QualityOption q : {QO_PIXEL, QO_SUBPIXEL}) {
          SCOPED_TRACE(::testing::Message() << g.sw << "x" << g.sh << " -> " << g.dw << "x"
                                            << g.dh << ", " << channels << " ch, quality " << q);
          TestImage src(TYP_REAL32, g.sw, g.sh, channels, Layout::kBottomUp);
          TestImage dst(TYP_REAL32, g.dw, g.dh, channels);
          FillFloats(src, rng);
          ASSERT_EQ((q == QO_PIXEL ? ScalePixelReal32 : ScaleSubpixelReal32)(dst.img(), src.img()),
                    0);
          // Shrinks and nearest samples are exact; the bilinear blend may
          // associate its single-precision terms otherwise (samples reach 300,
          // so the last bits of a term are some 1e-5).
          const bool blends = q == QO_SUBPIXEL && (g.dw > g.sw || g.dh > g.sh);
          EXPECT_TRUE(Matches(dst.img(), ScaleRef(src.img(), g.dw, g.dh, q), blends ? 1e-3 : 0));
          EXPECT_TRUE(dst.CanariesIntact());
        }
  });
}

// The 256-bit and 128-bit paths give the same bytes, bilinear floats included.
TEST(Scale, BothVectorPathsGiveTheSameBytes) {
  std::mt19937 rng(23);
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(::testing::Message() << g.sw << "x" << g.sh << " -> " << g.dw << "x" << g.dh);
    TestImage b(TYP_UINT8, g.sw, g.sh, 2), f(TYP_REAL32, g.sw, g.sh, 2);
    b.FillRandom(rng);
    FillFloats(f, rng);
    TestImage b1(TYP_UINT8, g.dw, g.dh, 2), b2(TYP_UINT8, g.dw, g.dh, 2);
    TestImage f1(TYP_REAL32, g.dw, g.dh, 2), f2(TYP_REAL32, g.dw, g.dh, 2);
    piximg_testing::ForceNoAvx2(false);
    ASSERT_EQ(ScaleSubpixel8(b1.img(), b.img()), 0);
    ASSERT_EQ(ScaleSubpixelReal32(f1.img(), f.img()), 0);
    piximg_testing::ForceNoAvx2(true);
    ASSERT_EQ(ScaleSubpixel8(b2.img(), b.img()), 0);
    ASSERT_EQ(ScaleSubpixelReal32(f2.img(), f.img()), 0);
    piximg_testing::ForceNoAvx2(false);
    EXPECT_EQ(b1.Bytes(), b2.Bytes());
    EXPECT_EQ(f1.Bytes(), f2.Bytes());
  }
}

// More than 256 source lines to one destination line: 32-bit sums, exact
// rounded means, never wrapped 16-bit ones.
TEST(Scale, ShrinkRatiosBeyond256AreExact) {
  std::mt19937 rng(24);
  const Geometry cases[] = {{1, 300, 1, 1},  {600, 1, 1, 1},   {3, 6000, 3, 20},
                            {700, 3, 2, 3}, {1030, 2, 4, 1}, {513, 600, 2, 2}};
  ForBothVectorPaths([&] {
    for (const Geometry& g : cases) {
      SCOPED_TRACE(::testing::Message() << g.sw << "x" << g.sh << " -> " << g.dw << "x" << g.dh);
      TestImage white(TYP_UINT8, g.sw, g.sh, 1), src(TYP_UINT8, g.sw, g.sh, 1);
      TestImage dst(TYP_UINT8, g.dw, g.dh, 1);
      for (int y = 0; y < g.sh; ++y) std::memset(RowPtr(white.img(), y), 255, g.sw);
      ASSERT_EQ(ScalePixel8(dst.img(), white.img()), 0);
      for (int y = 0; y < g.dh; ++y)
        for (int x = 0; x < g.dw; ++x) EXPECT_EQ(GetSample(dst.img(), y, x, 0), 255u);
      src.FillRandom(rng);
      ASSERT_EQ(ScalePixel8(dst.img(), src.img()), 0);
      EXPECT_TRUE(Matches(dst.img(), ScaleRef(src.img(), g.dw, g.dh, QO_PIXEL)));
      EXPECT_TRUE(dst.CanariesIntact());
    }
  });
}

// ---- Pillow's resizes -------------------------------------------------------

int LargestDifference(const PixImg& a, const PixImg& b) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < a.channels; ++c) {
        const int d = std::abs(static_cast<int>(GetSample(a, y, x, c)) -
                               static_cast<int>(GetSample(b, y, x, c)));
        worst = d > worst ? d : worst;
      }
  return worst;
}

TEST(Scale, AgreesWithPillow) {
  const struct {
    const char* source;
    const char* pillow;  // without extension
    QualityOption quality;
    int tolerance;
  } cases[] = {
      {"scale_src", "scale_nearest_x2", QO_PIXEL, 0},
      {"scale_src", "scale_nearest_x3", QO_PIXEL, 0},
      {"scale_wide", "scale_wide_box2", QO_PIXEL, 0},
      {"scale_wide", "scale_wide_box4", QO_SUBPIXEL, 0},
      {"scale_wide", "scale_wide_box8", QO_PIXEL, 0},
      {"scale_tall", "scale_tall_box2", QO_SUBPIXEL, 0},
      {"scale_tall", "scale_tall_box4", QO_PIXEL, 0},
      {"scale_tall", "scale_tall_box8", QO_PIXEL, 0},
      {"scale_src", "scale_bilinear_61x37", QO_SUBPIXEL, 1},
      {"scale_src", "scale_bilinear_48x32", QO_SUBPIXEL, 1},
  };
  ForBothVectorPaths([&] {
    for (const auto& c : cases)
      for (const char* ext : {".pgm", ".ppm"}) {
        SCOPED_TRACE(std::string(c.pillow) + ext);
        Pnm src = ReadPnm(std::string(c.source) + ext);
        Pnm pillow = ReadPnm(std::string(c.pillow) + ext);
        ASSERT_GT(src.width, 0);
        ASSERT_GT(pillow.width, 0);
        TestImage dst(TYP_UINT8, pillow.width, pillow.height, pillow.channels);
        const auto scale = c.quality == QO_PIXEL ? ScalePixel8 : ScaleSubpixel8;
        ASSERT_EQ(scale(dst.img(), src.View()), 0);
        EXPECT_LE(LargestDifference(dst.img(), pillow.View()), c.tolerance);
      }
  });
}

// ---- memory relations -------------------------------------------------------

// A destination that starts at the source's first row with its stride (a
// smaller or larger image in the same buffer) is scaled from a copy.
TEST(Scale, InPlaceEqualsScalingACopy) {
  std::mt19937 rng(25);
  const Geometry cases[] = {{40, 30, 20, 15}, {20, 15, 40, 30}, {30, 12, 11, 20}, {9, 9, 9, 9}};
  for (const Geometry& g : cases)
    for (QualityOption q : {QO_PIXEL, QO_SUBPIXEL}) {
      SCOPED_TRACE(::testing::Message() << g.sw << "x" << g.sh << " -> " << g.dw << "x" << g.dh);
      const int w = g.sw > g.dw ? g.sw : g.dw, h = g.sh > g.dh ? g.sh : g.dh;
      TestImage buffer(TYP_UINT8, w, h, 3), copy(TYP_UINT8, g.sw, g.sh, 3);
      TestImage expected(TYP_UINT8, g.dw, g.dh, 3);
      buffer.FillRandom(rng);
      PixImg src = buffer.img(), dst = buffer.img();
      src.width = g.sw;
      src.height = g.sh;
      dst.width = g.dw;
      dst.height = g.dh;
      ASSERT_EQ(CopyImageRows8(copy.img(), src), 0);
      const auto scale = q == QO_PIXEL ? ScalePixel8 : ScaleSubpixel8;
      ASSERT_EQ(scale(expected.img(), copy.img()), 0);
      ASSERT_EQ(scale(dst, src), 0);
      EXPECT_TRUE(SameSamples(dst, expected.img()));
      EXPECT_TRUE(buffer.CanariesIntact());

      TestImage fbuffer(TYP_REAL32, w, h, 1), fcopy(TYP_REAL32, g.sw, g.sh, 1);
      TestImage fexpected(TYP_REAL32, g.dw, g.dh, 1);
      FillFloats(fbuffer, rng);
      PixImg fsrc = fbuffer.img(), fdst = fbuffer.img();
      fsrc.width = g.sw;
      fsrc.height = g.sh;
      fdst.width = g.dw;
      fdst.height = g.dh;
      ASSERT_EQ(CopyImageRows32(fcopy.img(), fsrc), 0);
      const auto fscale = q == QO_PIXEL ? ScalePixelReal32 : ScaleSubpixelReal32;
      ASSERT_EQ(fscale(fexpected.img(), fcopy.img()), 0);
      ASSERT_EQ(fscale(fdst, fsrc), 0);
      EXPECT_TRUE(SameSamples(fdst, fexpected.img()));
    }
}

TEST(Scale, RefusalsLeaveTheDestination) {
  std::mt19937 rng(26);
  TestImage src(TYP_UINT8, 16, 12, 3), dst(TYP_UINT8, 8, 6, 3), grey(TYP_UINT8, 8, 6, 1);
  TestImage real(TYP_REAL32, 16, 12, 3), empty(TYP_UINT8, 0, 12, 3);
  for (TestImage* t : {&src, &dst, &grey, &real}) t->FillRandom(rng);
  PixImg unallocated = dst.img();
  unallocated.p_zero_line = nullptr;
  PixImg shifted = src.img();  // the source one row further down, the same stride
  shifted.height -= 1;
  shifted.p_zero_line = RowPtr(src.img(), 1);
  PixImg shifted_src = src.img();
  shifted_src.height -= 1;
  const struct {
    const char* what;
    PixImg* dst;
    const PixImg* src;
    int code;
  } cases[] = {
      {"destination not allocated", &unallocated, &src.img(), -1},
      {"source not allocated", &dst.img(), &unallocated, -1},
      {"channel counts differ", &grey.img(), &src.img(), -1},
      {"real source", &dst.img(), &real.img(), -1},
      {"empty source", &dst.img(), &empty.img(), -1},
      {"partial overlap", &shifted, &shifted_src, -1},
  };
  for (const auto& c : cases)
    for (auto scale : {ScalePixel8, ScaleSubpixel8}) {
      SCOPED_TRACE(c.what);
      const auto s = src.Bytes(), d = dst.Bytes(), g = grey.Bytes();
      EXPECT_EQ(scale(*c.dst, *c.src), c.code);
      EXPECT_EQ(src.Bytes(), s);
      EXPECT_EQ(dst.Bytes(), d);
      EXPECT_EQ(grey.Bytes(), g);
    }
  // The real32 instances refuse byte images the same way.
  EXPECT_EQ(ScalePixelReal32(real.img(), src.img()), -1);
  EXPECT_EQ(ScaleSubpixelReal32(dst.img(), real.img()), -1);
  // An empty destination is done before the source's size is looked at.
  TestImage none(TYP_UINT8, 5, 0, 3);
  EXPECT_EQ(ScalePixel8(none.img(), empty.img()), 0);
  EXPECT_EQ(ScaleSubpixel8(none.img(), src.img()), 0);
  EXPECT_TRUE(none.CanariesIntact());
}

// Every allocation of a call made to fail in turn: -2, no block left behind,
// then success once enough memory is granted.
TEST(Scale, AllocationFailuresGiveMinusTwoAndLeakNothing) {
  std::mt19937 rng(27);
  TestImage buffer(TYP_UINT8, 3000, 40, 1);
  buffer.FillRandom(rng);
  PixImg src = buffer.img(), dst = buffer.img();
  dst.width = 900;  // mixed: width shrinks into a temporary, height grows; in place
  const auto baseline = piximg_testing::LiveAllocations();
  int rc = -2;
  int granted = 0;
  for (; granted < 10 && rc == -2; ++granted) {
    piximg_testing::FailAllocationsAfter(granted);
    src.height = 20;
    rc = ScaleSubpixel8(dst, src);
    piximg_testing::FailAllocationsAfter(-1);
    EXPECT_EQ(piximg_testing::LiveAllocations(), baseline) << granted;
    if (rc != 0) {
      EXPECT_EQ(rc, -2) << granted;
    }
  }
  EXPECT_EQ(rc, 0);
  EXPECT_GT(granted, 2);  // the unaliasing copy and the temporary both failed on the way
}

// ---- pyramids ---------------------------------------------------------------

struct PyramidGuard {
  ScalePyramid p{};
  ~PyramidGuard() { piximg::FreeScalePyramid(p); }
};

TEST(ConstructScalePyramid, EveryLevelFromTheSource) {
  std::mt19937 rng(28);
  TestImage src(TYP_UINT8, 64, 45, 3, Layout::kBottomUp);
  src.FillRandom(rng);
  const float factor[] = {0.5f};
  for (QualityOption q : {QO_PIXEL, QO_SUBPIXEL}) {
    PyramidGuard g;
    ASSERT_EQ(piximg::NewScalePyramid(g.p, factor, factor, src.img(), 4, 1), 0);
    ASSERT_EQ(ConstructScalePyramid(&g.p, &src.img(), q), 0);
    EXPECT_TRUE(SameSamples(g.p.p_layers[0], src.img()));
    for (int k = 1; k < 4; ++k) {
      const PixImg& level = g.p.p_layers[k];
      EXPECT_TRUE(Matches(level, ScaleRef(src.img(), level.width, level.height, q))) << k;
    }
  }
}

TEST(ConstructScalePyramid, Refusals) {
  TestImage src(TYP_UINT8, 20, 10, 1), real(TYP_REAL32, 20, 10, 1);
  const float factor[] = {0.5f};
  PyramidGuard g;
  ASSERT_EQ(piximg::NewScalePyramid(g.p, factor, factor, src.img(), 2, 1), 0);
  PixImg no_pixels = src.img();
  no_pixels.p_zero_line = nullptr;
  EXPECT_EQ(ConstructScalePyramid(nullptr, &src.img(), QO_PIXEL), -1);
  EXPECT_EQ(ConstructScalePyramid(&g.p, nullptr, QO_PIXEL), -1);
  EXPECT_EQ(ConstructScalePyramid(&g.p, &no_pixels, QO_PIXEL), -1);
  EXPECT_EQ(ConstructScalePyramid(&g.p, &real.img(), QO_PIXEL), -1);  // another type
  EXPECT_EQ(ConstructScalePyramid(&g.p, &src.img(), static_cast<QualityOption>(2)), -3);
  ScalePyramid broken = g.p;
  broken.p_scale_y = nullptr;
  EXPECT_EQ(ConstructScalePyramid(&broken, &src.img(), QO_PIXEL), -1);
  ScalePyramid none{};
  EXPECT_EQ(ConstructScalePyramid(&none, &src.img(), QO_PIXEL), 0);
}

}  // namespace
