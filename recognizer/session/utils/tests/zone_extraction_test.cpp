// Zone extraction against OpenCV's warpPerspective of the same quadrangle,
// and the exact cases: the identity and the transposition.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>

#include "common/testing/thrown.h"
#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "recognizer/session/utils/zone_extraction.h"

namespace {

using tolvex_internal::utils::ExtractZoneProjectiveFromQuad;

// A smooth three-channel picture (under two levels per pixel), on which two
// samplers that place positions slightly differently stay within one level.
PixImg SmoothImage(int width, int height, int channels) {
  PixImg img{};
  EXPECT_EQ(piximg::SetupPrototype(img, width, height, channels, TYP_UINT8), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine(img, y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        row[x * channels + c] =
            static_cast<std::uint8_t>(128 + 90 * std::sin(x / (60.0 + 7 * c)) * std::cos(y / (70.0 - 5 * c)));
  }
  return img;
}

// The matrix taking a destination pixel centre to source coordinates in
// which pixel centres lie at whole numbers, as OpenCV samples: the
// extraction's own matrix moved by half a pixel on both sides.
cv::Mat CentredZoneToSource(const MinQuad2d& quad, MinSize size) {
  const cv::Point2f from[4] = {{0, 0}, {float(size.width), 0}, {float(size.width), float(size.height)},
                               {0, float(size.height)}};
  const cv::Point2f to[4] = {{float(quad.a.x), float(quad.a.y)}, {float(quad.b.x), float(quad.b.y)},
                             {float(quad.c.x), float(quad.c.y)}, {float(quad.d.x), float(quad.d.y)}};
  const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Mat unshift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  return unshift * cv::getPerspectiveTransform(from, to) * shift;
}

struct Agreement {
  int interior_difference = 0;  // largest, where both sample inside the source
  int interior_pixels = 0;
  int outside_not_background = 0;  // pixels sampled wholly outside that are not the background
};

// Compares the extraction with OpenCV's warpPerspective (constant border) of
// the same quadrangle: within the source, where the two samplers read the
// same neighbourhood, and outside it, where only the background may come.
Agreement CompareWithOpenCv(const PixImg& ours, const PixImg& src, const MinQuad2d& quad, int interpolation,
                            std::uint8_t background) {
  const MinSize size{ours.width, ours.height};
  const cv::Mat matrix = CentredZoneToSource(quad, size);
  cv::Mat expected;
  cv::warpPerspective(piximg_test::MatOf(src), expected, matrix, cv::Size(size.width, size.height),
                      interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(background));
  const cv::Mat actual = piximg_test::MatOf(ours);
  Agreement result;
  const cv::Matx33d m(matrix);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const cv::Vec3d p = m * cv::Vec3d(x, y, 1.0);
      const double sx = p[0] / p[2], sy = p[1] / p[2];
      const bool inside = sx >= 1.0 && sy >= 1.0 && sx <= src.width - 2.0 && sy <= src.height - 2.0;
      const bool outside = sx < -1.5 || sy < -1.5 || sx > src.width + 0.5 || sy > src.height + 0.5;
      for (int c = 0; c < src.channels; ++c) {
        const int a = actual.ptr<std::uint8_t>(y)[x * src.channels + c];
        const int b = expected.ptr<std::uint8_t>(y)[x * src.channels + c];
        if (inside) result.interior_difference = std::max(result.interior_difference, std::abs(a - b));
        if (outside && a != background) ++result.outside_not_background;
      }
      if (inside) ++result.interior_pixels;
    }
  return result;
}

TEST(ZoneExtraction, AgreesWithOpenCvWithinOneLevel) {
  piximg::ImageGuard source(SmoothImage(320, 240, 3));
  const std::uint8_t white[3] = {255, 255, 255};
  const MinSize size{200, 130};
  // Inside the source, and reaching out of it on every side.
  for (const MinQuad2d& quad : {MinQuad2d{{30.5, 20.25}, {290, 35}, {270.75, 215}, {18, 200}},
                                MinQuad2d{{-40, -25}, {360, 10}, {350, 290}, {-20, 230}}}) {
    for (const bool nearest : {true, false}) {
      piximg::ImageGuard zone;
      if (nearest) {
        ExtractZoneProjectiveFromQuad<QO_PIXEL>(zone.get(), source.get(), size, quad, white);
      } else {
        ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(zone.get(), source.get(), size, quad, white);
      }
      ASSERT_EQ(zone->width, 200);
      ASSERT_EQ(zone->height, 130);
      ASSERT_EQ(zone->channels, 3);
      const Agreement agreement = CompareWithOpenCv(zone.get(), source.get(), quad,
                                                    nearest ? cv::INTER_NEAREST : cv::INTER_LINEAR, 255);
      EXPECT_GT(agreement.interior_pixels, 15000);
      EXPECT_LE(agreement.interior_difference, 1) << (nearest ? "nearest" : "bilinear");
      EXPECT_EQ(agreement.outside_not_background, 0) << (nearest ? "nearest" : "bilinear");
    }
  }
}

TEST(ZoneExtraction, IdentityAndTransposition) {
  const int w = 37, h = 23;
  piximg::ImageGuard source(SmoothImage(w, h, 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) piximg::GetLine(source.get(), y)[x] = static_cast<std::uint8_t>(x * 7 + y * 11);
  const std::uint8_t black = 0;
  piximg::ImageGuard same, transposed;
  ExtractZoneProjectiveFromQuad<QO_PIXEL>(same.get(), source.get(), {w, h},
                                          MinQuad2d{{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}},
                                          &black);
  // Points 1 and 3 swapped: the first row runs down the first column.
  ExtractZoneProjectiveFromQuad<QO_PIXEL>(transposed.get(), source.get(), {h, w},
                                          MinQuad2d{{0, 0}, {0, double(h)}, {double(w), double(h)}, {double(w), 0}},
                                          &black);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(piximg::GetLine(same.get(), y)[x], piximg::GetLine(source.get(), y)[x]) << x << "," << y;
      ASSERT_EQ(piximg::GetLine(transposed.get(), x)[y], piximg::GetLine(source.get(), y)[x]) << x << "," << y;
    }
}

TEST(ZoneExtraction, FailuresLeaveNoImage) {
  piximg::ImageGuard source(SmoothImage(40, 30, 3));
  const std::uint8_t white[3] = {255, 255, 255};
  const MinQuad2d quad{{0, 0}, {40, 0}, {40, 30}, {0, 30}};
  const auto failure = [&](auto extract) {
    PixImg dst{};
    const std::string text = qz::common::testing::ThrownText<std::runtime_error>([&] { extract(dst); });
    EXPECT_EQ(dst.p_zero_line, nullptr) << text;
    EXPECT_EQ(dst.allocation, nullptr) << text;
    return text;
  };
  EXPECT_EQ(failure([&](PixImg& dst) {
              ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(dst, source.get(), {10, 10},
                                                         MinQuad2d{{0, 0}, {5, 5}, {10, 10}, {0, 10}}, white);
            }),
            "3 points lie on one line");
  // The warp refuses a missing background after the image was allocated:
  // the image goes again.
  EXPECT_TRUE(std::regex_search(
      failure([&](PixImg& dst) { ExtractZoneProjectiveFromQuad<QO_PIXEL>(dst, source.get(), {10, 10}, quad, nullptr); }),
      std::regex(R"(^Call of \[piximg::TransformProjective<.*\] from \[.*\] failed with error)")));
  EXPECT_TRUE(std::regex_search(
      failure([&](PixImg& dst) { ExtractZoneProjectiveFromQuad<QO_PIXEL>(dst, source.get(), {0, 10}, quad, white); }),
      std::regex(R"(^Call of \[piximg::CloneResizedPrototype\(.*\] from \[.*ExtractZoneProjectiveFromQuad.*\] failed)")));
}

}  // namespace
