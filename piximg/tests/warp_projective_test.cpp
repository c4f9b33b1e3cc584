// The projective warp: the worked examples of its rules, every instance
// against a per-pixel reference written from the definitions (random
// homographies, channel counts and layouts, on the clipped and the horizon
// paths), identity and shift cases, the horizon and a zero third row, and
// Pillow's and OpenCV's perspective warps as outside oracles.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/warp_reference.h"
#include "piximg/warp.h"

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

using Matrix = float[3][3];

// Every projective instance, by its options.
struct Instance {
  const char* name;
  int border;
  warp_reference::Mode mode;
  MinResult (*warp)(PixImg&, const PixImg&, const real32_t (*)[3], const std::uint8_t*);
};
const Instance kInstances[] = {
    {"repeat/pixel/precise", BO_REPEAT, warp_reference::kNearest,
     piximg::TransformProjective<std::uint8_t, BO_REPEAT, QO_PIXEL, PC_PRECISE>},
    {"repeat/pixel/medium", BO_REPEAT, warp_reference::kNearest,
     piximg::TransformProjective<std::uint8_t, BO_REPEAT, QO_PIXEL, PC_MEDIUM>},
    {"repeat/subpixel/precise", BO_REPEAT, warp_reference::kBilinear,
     piximg::TransformProjective<std::uint8_t, BO_REPEAT, QO_SUBPIXEL, PC_PRECISE>},
    {"repeat/subpixel/medium", BO_REPEAT, warp_reference::kTable,
     piximg::TransformProjective<std::uint8_t, BO_REPEAT, QO_SUBPIXEL, PC_MEDIUM>},
    {"constant/pixel/precise", BO_CONSTANT, warp_reference::kNearest,
     piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>},
    {"constant/pixel/medium", BO_CONSTANT, warp_reference::kNearest,
     piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_MEDIUM>},
    {"constant/pixel/low", BO_CONSTANT, warp_reference::kNearest,
     piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_LOW>},
    {"constant/subpixel/precise", BO_CONSTANT, warp_reference::kBilinear,
     piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>},
    {"constant/subpixel/medium", BO_CONSTANT, warp_reference::kTable,
     piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>},
    {"void/subpixel/precise", BO_VOID, warp_reference::kBilinear,
     piximg::TransformProjective<std::uint8_t, BO_VOID, QO_SUBPIXEL, PC_PRECISE>},
};

// Long enough for the widest pixel of the tests (a fill pixel has one sample
// per channel).
const std::uint8_t kFill[32] = {7, 77, 177, 250, 3, 33, 133, 233, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

const std::uint8_t* FillFor(const Instance& in) { return in.border == BO_CONSTANT ? kFill : nullptr; }

void SetRows(PixImg& img, std::initializer_list<int> row) {
  for (int y = 0; y < img.height; ++y) {
    int x = 0;
    for (int v : row) SetSample(img, y, x++, 0, static_cast<std::uint64_t>(v));
  }
}

std::vector<int> Row(const PixImg& img, int y) {
  std::vector<int> out;
  for (int x = 0; x < img.width; ++x) out.push_back(static_cast<int>(GetSample(img, y, x, 0)));
  return out;
}

// ---- the rules on small cases ----

TEST(TransformProjective, HalfPixelShiftOfATwoByTwoSource) {
  // Rows 10, 20; destination pixel (x, y) samples source x + 0.5.
  const Matrix m = {{1, 0, 0.5f}, {0, 1, 0}, {0, 0, 1}};
  const std::uint8_t zero = 0;
  struct Case {
    const char* name;
    int instance;
    const std::uint8_t* fill;
    std::vector<int> row;
  };
  const Case cases[] = {
      {"float bilinear blends the fill pixel into the border", 7, &zero, {15, 10}},
      {"fixed-point bilinear does the same", 8, &zero, {15, 10}},
      {"nearest takes the pixel containing the point", 4, &zero, {20, 0}},
      {"without a fill pixel the border renormalises", 9, nullptr, {15, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(TYP_UINT8, 2, 2, 1), dst(TYP_UINT8, 2, 2, 1);
    SetRows(src.img(), {10, 20});
    SetRows(dst.img(), {99, 99});
    ASSERT_EQ(kInstances[c.instance].warp(dst.img(), src.img(), m, c.fill), 0);
    EXPECT_EQ(Row(dst.img(), 0), c.row);
    EXPECT_EQ(Row(dst.img(), 1), c.row);
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

TEST(TransformProjective, TruncationLetsTheImageReachFurtherLeft) {
  // Column 0 maps to x = -0.25: nearest still takes source column 0.
  const Matrix m = {{1, 0, -0.75f}, {0, 1, 0}, {0, 0, 1}};
  TestImage src(TYP_UINT8, 3, 1, 1), dst(TYP_UINT8, 3, 1, 1);
  SetRows(src.img(), {40, 50, 60});
  const std::uint8_t fill = 1;
  ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_PRECISE>(dst.img(), src.img(), m,
                                                                                         &fill)),
            0);
  EXPECT_EQ(Row(dst.img(), 0), (std::vector<int>{40, 40, 50}));
}

TEST(TransformProjective, ShiftByTenColumnsOnBothPaths) {
  // Destination column x samples source x - 10: nearest takes column 0 from
  // x = 9 (source x = -0.5 truncates to 0), bilinear from x = 10.
  const Matrix m = {{1, 0, -10}, {0, 1, 0}, {0, 0, 1}};
  for (int width : {20, 40}) {  // the horizon path, then the clipped one
    SCOPED_TRACE(width);
    TestImage src(TYP_UINT8, width, 3, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) SetSample(src.img(), y, x, 0, 100 + x);
    struct Case {
      int instance;
      int first_sampled;
      int value_before;  // -1: left as it was
    };
    for (const Case& c : {Case{4, 9, 7}, Case{7, 10, 7}, Case{9, 10, -1}, Case{0, 0, 100}}) {
      const Instance& in = kInstances[c.instance];
      SCOPED_TRACE(in.name);
      TestImage dst(TYP_UINT8, width, 3, 1);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) SetSample(dst.img(), y, x, 0, 55);
      ASSERT_EQ(in.warp(dst.img(), src.img(), m, FillFor(in)), 0);
      for (int x = 0; x < 10; ++x) {
        const int expected = x < c.first_sampled ? (c.value_before < 0 ? 55 : c.value_before) : 100;
        EXPECT_EQ(static_cast<int>(GetSample(dst.img(), 1, x, 0)), expected) << x;
      }
      EXPECT_EQ(GetSample(dst.img(), 1, 12, 0), 102u);
    }
  }
}

TEST(TransformProjective, IdentityReproducesTheSourceWithEveryInstance) {
  const Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::mt19937 rng(4);
  for (int width : {13, 24, 25, 61}) {
    for (const Instance& in : kInstances) {
      SCOPED_TRACE(std::string(in.name) + " width " + std::to_string(width));
      TestImage src(TYP_UINT8, width, 9, 3), dst(TYP_UINT8, width + 3, 10, 3);
      src.FillRandom(rng);
      dst.FillRandom(rng);
      const piximg_test::Samples before(dst.img());
      ASSERT_EQ(in.warp(dst.img(), src.img(), identity, FillFor(in)), 0);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < width + 3; ++x)
          for (int c = 0; c < 3; ++c) {
            std::uint64_t expected;
            if (x < width && y < 9) {
              expected = GetSample(src.img(), y, x, c);
            } else if (in.border == BO_REPEAT) {
              expected = GetSample(src.img(), std::min(y, 8), std::min(x, width - 1), c);
            } else if (in.border == BO_CONSTANT) {
              expected = kFill[c];
            } else {
              expected = before.at(y, x, c);
            }
            ASSERT_EQ(GetSample(dst.img(), y, x, c), expected) << x << "," << y << "," << c;
          }
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

// ---- against the per-pixel reference ----

void RandomHomography(std::mt19937& rng, Matrix& m, int src_w, int src_h, int dst_w, int dst_h, double strength) {
  std::uniform_real_distribution<double> u(-1, 1);
  // Destination corners onto a jittered source quadrangle, as a document
  // rectification would.
  const double sx[4] = {0, 1, 1, 0}, sy[4] = {0, 0, 1, 1};
  double q[4][2];
  for (int k = 0; k < 4; ++k) {
    q[k][0] = (sx[k] + strength * u(rng)) * src_w;
    q[k][1] = (sy[k] + strength * u(rng)) * src_h;
  }
  // Unit square to quadrangle, then scaled from the destination size.
  const double dx1 = q[1][0] - q[2][0], dx2 = q[3][0] - q[2][0], dy1 = q[1][1] - q[2][1], dy2 = q[3][1] - q[2][1];
  const double ex = q[0][0] - q[1][0] + q[2][0] - q[3][0], ey = q[0][1] - q[1][1] + q[2][1] - q[3][1];
  const double det = dx1 * dy2 - dx2 * dy1;
  const double g = (ex * dy2 - dx2 * ey) / det, h = (dx1 * ey - ex * dy1) / det;
  const double a = q[1][0] - q[0][0] + g * q[1][0], b = q[3][0] - q[0][0] + h * q[3][0];
  const double d = q[1][1] - q[0][1] + g * q[1][1], e = q[3][1] - q[0][1] + h * q[3][1];
  const double s[3][3] = {{a / dst_w, b / dst_h, q[0][0]}, {d / dst_w, e / dst_h, q[0][1]}, {g / dst_w, h / dst_h, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = static_cast<float>(s[i][j]);
}

TEST(TransformProjective, EveryInstanceMatchesThePerPixelDefinition) {
  std::mt19937 rng(9);
  struct Shape {
    int channels, src_w, src_h, dst_w, dst_h;
    Layout layout;
    double strength;
  };
  const Shape shapes[] = {
      {1, 90, 70, 61, 47, Layout::kPadded, 0.1},   {3, 80, 60, 57, 41, Layout::kTight, 0.15},
      {4, 50, 40, 33, 29, Layout::kBottomUp, 0.2}, {2, 40, 30, 27, 21, Layout::kPadded, 0.1},
      {5, 30, 26, 29, 19, Layout::kPadded, 0.25},  {17, 24, 20, 26, 11, Layout::kTight, 0.1},
      {3, 70, 50, 22, 30, Layout::kPadded, 0.2},   {1, 64, 64, 64, 64, Layout::kBottomUp, 0.6},
  };
  for (const Shape& s : shapes) {
    for (int trial = 0; trial < 4; ++trial) {
      Matrix m;
      RandomHomography(rng, m, s.src_w, s.src_h, s.dst_w, s.dst_h, s.strength);
      TestImage src(TYP_UINT8, s.src_w, s.src_h, s.channels, s.layout, trial);
      src.FillRandom(rng);
      for (const Instance& in : kInstances) {
        SCOPED_TRACE(std::string(in.name) + " channels " + std::to_string(s.channels) + " trial " +
                     std::to_string(trial));
        TestImage dst(TYP_UINT8, s.dst_w, s.dst_h, s.channels, Layout::kPadded, 1);
        TestImage expected(TYP_UINT8, s.dst_w, s.dst_h, s.channels);
        dst.FillRandom(rng);
        for (int y = 0; y < s.dst_h; ++y)
          for (int x = 0; x < s.dst_w; ++x)
            for (int c = 0; c < s.channels; ++c) SetSample(expected.img(), y, x, c, GetSample(dst.img(), y, x, c));
        ASSERT_EQ(in.warp(dst.img(), src.img(), m, FillFor(in)), 0);
        warp_reference::Projective(expected.img(), src.img(), m, FillFor(in), in.border, in.mode);
        EXPECT_TRUE(SameSamples(dst.img(), expected.img()));
        EXPECT_TRUE(dst.CanariesIntact());
      }
    }
  }
}

TEST(TransformProjective, HorizonAcrossTheDestination) {
  // W = 0 on the line x + y = 40: pixels beyond it (negative W) are sampled
  // like any other; pixels exactly on it have no source point.
  const Matrix m = {{1, 0, 0}, {0, 1, 0}, {-0.025f, -0.025f, 1}};
  std::mt19937 rng(2);
  TestImage src(TYP_UINT8, 48, 48, 1);
  src.FillRandom(rng);
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(in.name);
    for (int width : {24, 48}) {
      TestImage dst(TYP_UINT8, width, 48, 1), expected(TYP_UINT8, width, 48, 1);
      dst.FillRandom(rng);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < width; ++x) SetSample(expected.img(), y, x, 0, GetSample(dst.img(), y, x, 0));
      ASSERT_EQ(in.warp(dst.img(), src.img(), m, FillFor(in)), 0);
      warp_reference::Projective(expected.img(), src.img(), m, FillFor(in), in.border, in.mode);
      EXPECT_TRUE(SameSamples(dst.img(), expected.img()));
    }
  }
}

TEST(TransformProjective, ZeroThirdRowWritesTheFillPixelUnderConstantOnly) {
  const Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  TestImage src(TYP_UINT8, 30, 20, 3);
  std::mt19937 rng(3);
  src.FillRandom(rng);
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(in.name);
    TestImage dst(TYP_UINT8, 30, 20, 3);
    dst.FillRandom(rng);
    const piximg_test::Samples before(dst.img());
    ASSERT_EQ(in.warp(dst.img(), src.img(), m, FillFor(in)), 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        for (int c = 0; c < 3; ++c) {
          if (in.border == BO_CONSTANT) {
            ASSERT_EQ(GetSample(dst.img(), y, x, c), kFill[c]);
          } else if (in.border == BO_VOID) {
            ASSERT_EQ(GetSample(dst.img(), y, x, c), before.at(y, x, c));
          }
        }
  }
}

TEST(TransformProjective, PixelInstancesIgnoreThePrecision) {
  std::mt19937 rng(12);
  Matrix m;
  RandomHomography(rng, m, 50, 40, 45, 35, 0.2);
  TestImage src(TYP_UINT8, 50, 40, 3);
  src.FillRandom(rng);
  TestImage a(TYP_UINT8, 45, 35, 3), b(TYP_UINT8, 45, 35, 3), c(TYP_UINT8, 45, 35, 3);
  ASSERT_EQ(kInstances[4].warp(a.img(), src.img(), m, kFill), 0);
  ASSERT_EQ(kInstances[5].warp(b.img(), src.img(), m, kFill), 0);
  ASSERT_EQ(kInstances[6].warp(c.img(), src.img(), m, kFill), 0);
  EXPECT_TRUE(SameSamples(a.img(), b.img()));
  EXPECT_TRUE(SameSamples(a.img(), c.img()));
}

TEST(TransformProjective, VoidLeavesPixelsHalfAPixelBeyondTheEdge) {
  // Destination x samples source x - 2.5 + 0.5 = x - 2: columns 0 and 1 map
  // at or beyond half a pixel left of the source edge.
  const Matrix m = {{1, 0, -2}, {0, 1, 0}, {0, 0, 1}};
  TestImage src(TYP_UINT8, 30, 2, 1), dst(TYP_UINT8, 30, 2, 1);
  for (int x = 0; x < 30; ++x) SetSample(src.img(), 0, x, 0, 200), SetSample(src.img(), 1, x, 0, 200);
  for (int x = 0; x < 30; ++x) SetSample(dst.img(), 0, x, 0, 9), SetSample(dst.img(), 1, x, 0, 9);
  ASSERT_EQ(kInstances[9].warp(dst.img(), src.img(), m, nullptr), 0);
  EXPECT_EQ(GetSample(dst.img(), 0, 0, 0), 9u);
  EXPECT_EQ(GetSample(dst.img(), 0, 1, 0), 9u);
  EXPECT_EQ(GetSample(dst.img(), 0, 2, 0), 200u);
  // A uniform 255 source stays 255 at partial points too.
  for (int x = 0; x < 30; ++x) SetSample(src.img(), 0, x, 0, 255), SetSample(src.img(), 1, x, 0, 255);
  const Matrix quarter = {{1, 0, -0.25f}, {0, 1, 0.3f}, {0, 0, 1}};
  ASSERT_EQ(kInstances[9].warp(dst.img(), src.img(), quarter, nullptr), 0);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(GetSample(dst.img(), 0, x, 0), 255u) << x;
}

// ---- outside oracles ----

// Interior: the whole 2 x 2 neighbourhood of the point inside the source.
bool InteriorPoint(const Matrix& m, int x, int y, int width, int height) {
  const float xc = x + 0.5f, yc = y + 0.5f;
  const float w = m[2][0] * xc + m[2][1] * yc + m[2][2];
  const float sx = (m[0][0] * xc + m[0][1] * yc + m[0][2]) / w - 0.5f;
  const float sy = (m[1][0] * xc + m[1][1] * yc + m[1][2]) / w - 0.5f;
  return sx > 0.01f && sx < width - 1.01f && sy > 0.01f && sy < height - 1.01f;
}

TEST(TransformProjective, WithinOneOfPillowOnInteriorPixels) {
  warp_reference::Ppm source = warp_reference::ReadPpm("data/warp_source.ppm");
  warp_reference::Ppm pillow = warp_reference::ReadPpm("data/warp_projective.ppm");
  ASSERT_GT(source.width, 0);
  ASSERT_GT(pillow.width, 0);
  std::ifstream in("data/projective_coefficients.txt");
  float c[9];
  for (float& v : c) in >> v;
  ASSERT_TRUE(in);
  const Matrix m = {{c[0], c[1], c[2]}, {c[3], c[4], c[5]}, {c[6], c[7], c[8]}};
  PixImg src = source.View();
  TestImage dst(TYP_UINT8, pillow.width, pillow.height, 3);
  const std::uint8_t black[3] = {0, 0, 0};
  ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(dst.img(), src, m,
                                                                                            black)),
            0);
  int compared = 0;
  for (int y = 0; y < pillow.height; ++y)
    for (int x = 0; x < pillow.width; ++x) {
      if (!InteriorPoint(m, x, y, source.width, source.height)) continue;
      ++compared;
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(static_cast<int>(GetSample(dst.img(), y, x, ch)), pillow.bytes[(y * pillow.width + x) * 3 + ch], 1)
            << x << "," << y;
      }
    }
  EXPECT_GT(compared, pillow.width * pillow.height / 2);
}

TEST(TransformProjective, WithinOneOfOpenCvOnInteriorPixels) {
  // OpenCV cuts positions to 1/32 pixel, so the picture is smooth enough
  // (at most a few levels per pixel) for that to stay within one level.
  const int sw = 320, sh = 240, dw = 280, dh = 200;
  TestImage src(TYP_UINT8, sw, sh, 3, Layout::kTight);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c)
        SetSample(src.img(), y, x, c,
                  static_cast<std::uint64_t>(128 + 100 * std::sin(x / (9.0 + c)) * std::cos(y / (11.0 - c))));
  std::mt19937 rng(21);
  for (int trial = 0; trial < 3; ++trial) {
    Matrix m;
    RandomHomography(rng, m, sw, sh, dw, dh, 0.12);
    TestImage dst(TYP_UINT8, dw, dh, 3, Layout::kTight);
    const std::uint8_t black[3] = {0, 0, 0};
    ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(dst.img(), src.img(), m,
                                                                                              black)),
              0);
    // OpenCV samples with pixel centres at integers: its matrix is ours
    // moved by half a pixel on both sides.
    const cv::Matx33d ours(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    const cv::Matx33d to_centre(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), from_centre(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    cv::Mat cv_dst;
    cv::warpPerspective(MatOf(src.img()), cv_dst, cv::Mat(from_centre * ours * to_centre), cv::Size(dw, dh),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    int compared = 0;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        if (!InteriorPoint(m, x, y, sw, sh)) continue;
        ++compared;
        for (int c = 0; c < 3; ++c) {
          ASSERT_NEAR(static_cast<int>(GetSample(dst.img(), y, x, c)), cv_dst.at<cv::Vec3b>(y, x)[c], 1)
              << x << "," << y;
        }
      }
    EXPECT_GT(compared, dw * dh / 2);
  }
}

}  // namespace
