// The resampler's enlargements for every sample type against a NumPy
// reference of their rules (tests/data/make_enlarge_fixtures.py), the worked
// rows, byte images against OpenCV and Pillow, and the gate and branches of
// ScaleImageWithQuality.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "piximg/downscale_area.h"
#include "piximg/enlarge_image.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/scale_with_quality.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/fixture_files.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::CaseFile;
using piximg_test::ExpectResampleCase;
using piximg_test::ForBothVectorPaths;
using piximg_test::ForEachTypedType;
using piximg_test::Get;
using piximg_test::GetPacked;
using piximg_test::MatOf;
using piximg_test::PutPacked;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;

TEST(EnlargeImage, MatchesTheNumPyReference) {
  CaseFile file("enlarge_cases.bin", "QZEN");
  ASSERT_TRUE(file.ok());
  int cases = 0;
  while (cases < file.count()) {
    const int type = file.Int(), channels = file.Int(), sw = file.Int(), sh = file.Int();
    const int dw = file.Int(), dh = file.Int(), quality = file.Int();
    ++cases;
    SCOPED_TRACE(::testing::Message() << "type " << type << ", " << channels << " ch, " << sw << "x"
                                      << sh << " -> " << dw << "x" << dh << ", quality " << quality);
    ASSERT_NO_FATAL_FAILURE(ExpectResampleCase(file, cases, type, channels, sw, sh, dw, dh,
                                               [&](PixImg* dst, const PixImg* src) {
                                                 return ScaleImageWithQuality(dst, src, quality);
                                               }));
  }
  EXPECT_EQ(cases, 152);
  EXPECT_TRUE(file.done());
}

template <typename T>
std::vector<T> EnlargeRow(const std::vector<T>& row, int width, int quality) {
  const int type = kPixTypeOf<T>;
  TestImage src(type, static_cast<int>(row.size()), 1, 1), dst(type, width, 1, 1);
  for (std::size_t x = 0; x < row.size(); ++x) Set<T>(src.img(), 0, static_cast<int>(x), 0, row[x]);
  EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), quality), 0);
  std::vector<T> out;
  for (int x = 0; x < width; ++x) out.push_back(Get<T>(dst.img(), 0, x, 0));
  return out;
}

TEST(EnlargeImage, WorkedRows) {
  EXPECT_EQ(EnlargeRow<std::uint8_t>({0, 100}, 4, QO_SUBPIXEL), (std::vector<std::uint8_t>{0, 25, 75, 100}));
  EXPECT_EQ(EnlargeRow<std::uint8_t>({0, 100}, 4, QO_PIXEL), (std::vector<std::uint8_t>{0, 0, 100, 100}));
  EXPECT_EQ(EnlargeRow<std::int16_t>({-7, 9, 30}, 5, QO_PIXEL), (std::vector<std::int16_t>{-7, -7, 9, 30, 30}));
  // Before conversion the bilinear row of a, b is a, 0.75a + 0.25b, 0.25a + 0.75b, b.
  EXPECT_EQ(EnlargeRow<real64_t>({4.0, 8.0}, 4, QO_SUBPIXEL), (std::vector<real64_t>{4.0, 5.0, 7.0, 8.0}));
  // Negative means round half away from zero: -2, -2.5, -3.5, -4 -> -2, -3, -4, -4.
  EXPECT_EQ(EnlargeRow<std::int8_t>({-2, -4}, 4, QO_SUBPIXEL), (std::vector<std::int8_t>{-2, -3, -4, -4}));
  // A one-pixel source gives its value everywhere; the integer members'
  // rounding absorbs the weights' float error.
  ForEachTypedType([&](auto sample) {
    using T = decltype(sample);
    if constexpr (std::is_floating_point_v<T>) return;
    const T v = std::is_signed_v<T> ? static_cast<T>(-100) : static_cast<T>(255);
    TestImage src(kPixTypeOf<T>, 1, 1, 2), dst(kPixTypeOf<T>, 7, 5, 2);
    Set<T>(src.img(), 0, 0, 0, v);
    Set<T>(src.img(), 0, 0, 1, v);
    for (int q : {QO_PIXEL, QO_SUBPIXEL}) {
      ASSERT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), q), 0);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
          for (int c = 0; c < 2; ++c) ASSERT_EQ(Get<T>(dst.img(), y, x, c), v);
    }
  });
  // Enlarging one axis only interpolates along that axis alone.
  TestImage src(TYP_UINT16, 3, 2, 1), dst(TYP_UINT16, 3, 4, 1);
  const std::uint16_t rows[2][3] = {{0, 65535, 7}, {400, 1, 7}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) Set<std::uint16_t>(src.img(), y, x, 0, rows[y][x]);
  ASSERT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), QO_SUBPIXEL), 0);
  const std::uint16_t want[4][3] = {{0, 65535, 7}, {100, 49152, 7}, {300, 16385, 7}, {400, 1, 7}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get<std::uint16_t>(dst.img(), y, x, 0), want[y][x]);
}

int LargestDifference(const PixImg& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(MatOf(a), b, diff);
  double worst = 0;
  cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
  return static_cast<int>(worst);
}

TEST(EnlargeImage, BytesAgreeWithOpenCvAndPillow) {
  std::mt19937 rng(2801);
  for (int channels : {1, 3, 4}) {
    TestImage src(TYP_UINT8, 37, 23, channels);
    src.FillRandom(rng);
    for (int k : {2, 3, 5}) {
      SCOPED_TRACE(::testing::Message() << channels << " ch, x" << k);
      TestImage nearest(TYP_UINT8, 37 * k, 23 * k, channels);
      ASSERT_EQ(ScaleImageWithQuality(&nearest.img(), &src.img(), QO_PIXEL), 0);
      cv::Mat cv_nearest;
      cv::resize(MatOf(src.img()), cv_nearest, cv::Size(37 * k, 23 * k), 0, 0, cv::INTER_NEAREST_EXACT);
      EXPECT_EQ(LargestDifference(nearest.img(), cv_nearest), 0);
    }
    for (const cv::Size size : {cv::Size(80, 51), cv::Size(37, 60), cv::Size(111, 23)}) {
      TestImage bilinear(TYP_UINT8, size.width, size.height, channels);
      ASSERT_EQ(ScaleImageWithQuality(&bilinear.img(), &src.img(), QO_SUBPIXEL), 0);
      cv::Mat cv_linear;
      cv::resize(MatOf(src.img()), cv_linear, size, 0, 0, cv::INTER_LINEAR);
      EXPECT_LE(LargestDifference(bilinear.img(), cv_linear), 1) << size;
    }
  }
  for (const char* name : {"scale_bilinear_61x37", "scale_bilinear_48x32"})
    for (const char* ext : {".pgm", ".ppm"}) {
      piximg_test::Pnm src = piximg_test::ReadPnm(std::string("scale_src") + ext);
      piximg_test::Pnm pillow = piximg_test::ReadPnm(std::string(name) + ext);
      ASSERT_GT(src.width, 0);
      ASSERT_GT(pillow.width, 0);
      TestImage dst(TYP_UINT8, pillow.width, pillow.height, pillow.channels);
      PixImg view = src.View();
      ASSERT_EQ(ScaleImageWithQuality(&dst.img(), &view, QO_SUBPIXEL), 0);
      EXPECT_LE(LargestDifference(dst.img(), MatOf(pillow.View())), 1) << name << ext;
    }
}

TEST(EnlargeImage, Real32RowsGiveTheSameBitsOnEveryPath) {
  std::mt19937 rng(2802);
  for (int width : {1, 3, 4, 7, 8, 12, 13, 29}) {
    TestImage src(TYP_REAL32, 5, 4, 3);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
          Set<real32_t>(src.img(), y, x, c, std::uniform_real_distribution<float>(-1e4f, 1e4f)(rng));
    std::vector<std::vector<std::uint8_t>> results;
    ForBothVectorPaths([&] {
      TestImage dst(TYP_REAL32, width > 5 ? width : 5, 9, 3);
      ASSERT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), QO_SUBPIXEL), 0);
      results.push_back(GetPacked(dst.img()));
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], results[1]) << width;
  }
}

// ---- the resampler's branches ----------------------------------------------

template <typename T>
void ExpectTwoPasses(int sw, int sh, int dw, int dh, int tw, int th, std::mt19937& rng) {
  const int type = kPixTypeOf<T>;
  TestImage src(type, sw, sh, 2), dst(type, dw, dh, 2), middle(type, tw, th, 2), want(type, dw, dh, 2);
  src.FillRandom(rng);
  if constexpr (std::is_floating_point_v<T>)
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        for (int c = 0; c < 2; ++c) Set<T>(src.img(), y, x, c, static_cast<T>(std::uniform_int_distribution<int>(-99, 99)(rng)));
  for (int q : {QO_PIXEL, QO_SUBPIXEL}) {
    ASSERT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), q), 0);
    ASSERT_EQ(DownscaleImageByArea<T>(&middle.img(), &src.img()), 0);
    ASSERT_EQ(q == QO_PIXEL ? EnlargeImageNearest<T>(&want.img(), &middle.img())
                            : EnlargeImageBilinear<T>(&want.img(), &middle.img()),
              0);
    EXPECT_TRUE(SameSamples(dst.img(), want.img()));
  }
}

TEST(ScaleImageWithQuality, BranchesByAxis) {
  std::mt19937 rng(2803);
  ForEachTypedType([&](auto sample) {
    using T = decltype(sample);
    SCOPED_TRACE(kPixTypeOf<T>);
    // Width grows and height shrinks: 4x6 -> 8x2 through 4x2; and the other way round.
    ExpectTwoPasses<T>(4, 6, 8, 2, 4, 2, rng);
    ExpectTwoPasses<T>(6, 4, 2, 8, 2, 4, rng);
    // One axis grows, the other keeps its size: a direct enlargement.
    for (const auto& size : {std::pair{8, 4}, std::pair{4, 8}}) {
      const int type = kPixTypeOf<T>;
      TestImage src(type, 4, 4, 1), dst(type, size.first, size.second, 1), want(type, size.first, size.second, 1);
      src.FillRandom(rng);
      ASSERT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), QO_PIXEL), 0);
      ASSERT_EQ(EnlargeImageNearest<T>(&want.img(), &src.img()), 0);
      EXPECT_TRUE(SameSamples(dst.img(), want.img()));
    }
  });
}

TEST(ScaleImageWithQuality, GateAndRefusals) {
  std::mt19937 rng(2804);
  for (int type : piximg_test::kAllTypes) {
    SCOPED_TRACE(type);
    TestImage src(type, 3, 4, 1), same(type, 3, 4, 1), big(type, 6, 8, 1), other(type == TYP_UINT8 ? TYP_INT8 : TYP_UINT8, 6, 8, 1);
    src.FillRandom(rng);
    // Quality 2: not implemented, but one-bit images never read it.
    EXPECT_EQ(ScaleImageWithQuality(&same.img(), &src.img(), 2), type == TYP_UINT1 ? 0 : -3);
    if (type == TYP_UINT1) {
      EXPECT_TRUE(SameSamples(same.img(), src.img()));
    }
    const auto before = big.Bytes();
    EXPECT_EQ(ScaleImageWithQuality(&big.img(), &src.img(), 2), -3);
    EXPECT_EQ(ScaleImageWithQuality(&other.img(), &src.img(), QO_PIXEL), -1);
    EXPECT_EQ(big.Bytes(), before);
  }
  // Half precision: nearest enlargement only (the samples move as 16-bit
  // words); its bilinear enlargement and every reduction are not implemented.
  TestImage h_src(TYP_REAL16, 3, 4, 2), h_big(TYP_REAL16, 7, 9, 2), u_src(TYP_UINT16, 3, 4, 2), u_big(TYP_UINT16, 7, 9, 2);
  h_src.FillRandom(rng);
  PutPacked(u_src.img(), GetPacked(h_src.img()).data());
  ASSERT_EQ(ScaleImageWithQuality(&h_big.img(), &h_src.img(), QO_PIXEL), 0);
  ASSERT_EQ(ScaleImageWithQuality(&u_big.img(), &u_src.img(), QO_PIXEL), 0);
  EXPECT_EQ(GetPacked(h_big.img()), GetPacked(u_big.img()));
  EXPECT_EQ(ScaleImageWithQuality(&h_big.img(), &h_src.img(), QO_SUBPIXEL), -3);
  TestImage h_small(TYP_REAL16, 2, 4, 2), h_wide(TYP_REAL16, 5, 2, 2);
  EXPECT_EQ(ScaleImageWithQuality(&h_small.img(), &h_src.img(), QO_PIXEL), -3);
  EXPECT_EQ(ScaleImageWithQuality(&h_wide.img(), &h_src.img(), QO_PIXEL), -3);  // the shrinking pass
  EXPECT_EQ(EnlargeImageReal16(&h_big.img(), nullptr, 5), -3);

  // Empty destinations and sources.
  TestImage src(TYP_UINT8, 3, 4, 1), flat(TYP_UINT8, 5, 0, 1), square(TYP_UINT8, 5, 5, 1), none(TYP_UINT8, 0, 4, 1);
  EXPECT_EQ(ScaleImageWithQuality(&flat.img(), &src.img(), QO_SUBPIXEL), 0);
  EXPECT_TRUE(flat.CanariesIntact());
  const auto before = square.Bytes();
  EXPECT_EQ(ScaleImageWithQuality(&square.img(), &none.img(), QO_PIXEL), -1);
  // Different types in every branch: enlarge, shrink, both two-pass forms.
  TestImage i8(TYP_INT8, 4, 4, 1);
  for (const auto& size : {std::pair{5, 5}, std::pair{3, 3}, std::pair{5, 3}, std::pair{3, 5}}) {
    TestImage dst(TYP_UINT8, size.first, size.second, 1);
    const auto bytes = dst.Bytes();
    EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &i8.img(), QO_PIXEL), -1);
    EXPECT_EQ(dst.Bytes(), bytes);
  }
  EXPECT_EQ(square.Bytes(), before);
  PixImg unset = square.img();
  unset.scalar_type = -1;
  PixImg beyond = square.img();
  beyond.scalar_type = 12;
  EXPECT_EQ(ScaleImageWithQuality(&unset, &src.img(), QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&beyond, &src.img(), QO_PIXEL), -3);
  EXPECT_EQ(ScaleImageWithQuality(nullptr, &src.img(), QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&square.img(), nullptr, QO_PIXEL), -1);
  EXPECT_EQ(EnlargeImageNearest<std::uint8_t>(&square.img(), &i8.img()), -1);
  EXPECT_EQ(EnlargeImageBilinear<std::int8_t>(&square.img(), &src.img()), -1);
}

// The two-pass branch checks both records before its temporary is taken:
// with every allocation failing, a bad source still answers -1; a good pair
// answers -2 and leaves nothing allocated.
TEST(ScaleImageWithQuality, TwoPassesCheckBeforeAllocating) {
  TestImage src(TYP_UINT16, 6, 4, 1), dst(TYP_UINT16, 2, 8, 1);
  PixImg unknown = src.img();
  unknown.scalar_type = 13;
  PixImg negative = src.img();
  negative.height = -4;
  const std::int64_t live = piximg_testing::LiveAllocations();
  piximg_testing::FailAllocationsAfter(0);
  EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &unknown, QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &negative, QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), QO_PIXEL), -2);
  EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), 9), -2);  // the temporary comes first
  piximg_testing::FailAllocationsAfter(1);
  EXPECT_EQ(ScaleImageWithQuality(&dst.img(), &src.img(), 9), -3);
  piximg_testing::FailAllocationsAfter(-1);
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
  EXPECT_TRUE(dst.CanariesIntact());
}

}  // namespace
