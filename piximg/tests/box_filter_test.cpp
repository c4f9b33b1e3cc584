// AverFilterImage: uint8 and int16 against two one-dimensional OpenCV blurs
// over cv::copyMakeBorder; every integer type against the rounded two-pass
// mean written from its definition in 128-bit arithmetic; real64 against two
// SciPy uniform_filter1d passes (fixture); the vector paths against each
// other; BO_IGNORE against the filter of the larger image; in-place and
// overlapping use; worked values; the refusals.

#include "piximg/box_filter.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "piximg/internal/allocation_probe.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/box_mean_model.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::MapBorder;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;
using piximg_test::TypeName;

const BorderOption kBorders[] = {BO_REPEAT, BO_CYCLIC, BO_SYMMETRIC, BO_CONSTANT};

const char* BorderName(BorderOption b) {
  switch (b) {
    case BO_IGNORE: return "ignore";
    case BO_REPEAT: return "repeat";
    case BO_CYCLIC: return "cyclic";
    case BO_SYMMETRIC: return "symmetric";
    case BO_CONSTANT: return "constant";
    default: return "void";
  }
}

struct Shape {
  int width, height, channels;
  Layout layout;
};
const Shape kShapes[] = {{37, 23, 1, Layout::kPadded}, {19, 13, 3, Layout::kBottomUp},
                         {5, 4, 2, Layout::kTight},    {64, 9, 4, Layout::kTight},
                         {1, 17, 1, Layout::kPadded},  {33, 1, 3, Layout::kPadded}};

struct Wings {
  int x, y;
};

// A random sample of T, bounded for the 64-bit integers so that window sums
// fit 64 bits.
template <typename T>
T BoundedSample(std::mt19937& rng) {
  const T v = piximg_test::FiniteSpecialSample<T>(rng);
  if constexpr (sizeof(T) == 8 && !std::is_floating_point_v<T>) return static_cast<T>(v >> 12);
  return v;
}

template <typename T>
void FillBounded(PixImg& img, std::mt19937& rng) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) Set<T>(img, y, x, c, BoundedSample<T>(rng));
}

// The box mean from its definition: each pass sums 2 wing + 1 samples
// exactly and rounds the mean to nearest (no ties: the divisor is odd).
template <typename T>
std::vector<T> ModelMean(const PixImg& src, int wx, int wy, BorderOption border, const T* pixel) {
  const int w = src.width, h = src.height, ch = src.channels;
  const auto round = [](__int128 s, int wing) {
    const __int128 r = 2 * wing + 1;
    return static_cast<T>(s >= 0 ? (s + wing) / r : (s - wing) / r);
  };
  std::vector<T> vertical(static_cast<std::size_t>(w) * h * ch), out(vertical.size());
  const auto at = [&](int y, int x, int c) { return (static_cast<std::size_t>(y) * w + x) * ch + c; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        __int128 s = 0;
        for (int d = -wy; d <= wy; ++d) {
          const long long r = MapBorder(y + d, h, border);
          s += r < 0 ? pixel[c] : Get<T>(src, static_cast<int>(r), x, c);
        }
        vertical[at(y, x, c)] = round(s, wy);
      }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        __int128 s = 0;
        for (int d = -wx; d <= wx; ++d) {
          const long long r = MapBorder(x + d, w, border);
          s += r < 0 ? pixel[c] : vertical[at(y, static_cast<int>(r), c)];
        }
        out[at(y, x, c)] = round(s, wx);
      }
  return out;
}

template <typename T>
std::vector<T> SamplesOf(const PixImg& img) {
  std::vector<T> v;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) v.push_back(Get<T>(img, y, x, c));
  return v;
}

TEST(AverFilterImage, EveryIntegerTypeMatchesTheExactTwoPassMean) {
  const Wings wings[] = {{0, 0}, {1, 0}, {0, 2}, {1, 1}, {3, 5}, {20, 34}, {127, 2}, {2, 128}};
  std::mt19937 rng(17);
  piximg_test::ForEachTypedType([&](auto sample) {
    using T = decltype(sample);
    if constexpr (!std::is_floating_point_v<T>) {
      for (const Shape& s : kShapes)
        for (const Wings& w : wings)
          for (const BorderOption b : kBorders) {
            SCOPED_TRACE(testing::Message()
                         << TypeName(kPixTypeOf<T>) << " " << s.width << "x" << s.height << "x"
                         << s.channels << " " << LayoutName(s.layout) << " wings " << w.x << ","
                         << w.y << " " << BorderName(b));
            TestImage src(kPixTypeOf<T>, s.width, s.height, s.channels, s.layout);
            TestImage dst(kPixTypeOf<T>, s.width, s.height, s.channels, Layout::kPadded, 3);
            FillBounded<T>(src.img(), rng);
            T pixel[4];
            for (T& p : pixel) p = BoundedSample<T>(rng);
            ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), w.x, w.y, b, pixel), 0);
            ASSERT_EQ(SamplesOf<T>(dst.img()), ModelMean<T>(src.img(), w.x, w.y, b, pixel));
            ASSERT_TRUE(dst.CanariesIntact());
          }
    }
  });
}

// A cv::Mat copy of a test image of any layout.
template <typename T>
cv::Mat MatCopy(const PixImg& img, int depth) {
  cv::Mat m(img.height, img.width, CV_MAKETYPE(depth, img.channels));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c)
        m.ptr<T>(y)[x * img.channels + c] = Get<T>(img, y, x, c);
  return m;
}

// One rounded pass of cv::blur along one axis over a bordered copy.
cv::Mat BlurAxis(const cv::Mat& m, int wing, bool vertical, BorderOption border,
                 const cv::Scalar& value) {
  if (wing == 0) return m.clone();
  const int type = border == BO_REPEAT    ? cv::BORDER_REPLICATE
                   : border == BO_CYCLIC  ? cv::BORDER_WRAP
                   : border == BO_SYMMETRIC ? cv::BORDER_REFLECT
                                          : cv::BORDER_CONSTANT;
  cv::Mat padded, blurred;
  const int v = vertical ? wing : 0, h = vertical ? 0 : wing;
  cv::copyMakeBorder(m, padded, v, v, h, h, type, value);
  cv::blur(padded, blurred, vertical ? cv::Size(1, 2 * wing + 1) : cv::Size(2 * wing + 1, 1),
           cv::Point(-1, -1), cv::BORDER_REPLICATE);
  return blurred(cv::Rect(h, v, m.cols, m.rows)).clone();
}

TEST(AverFilterImage, Uint8AndInt16MatchTwoOpenCvBlurs) {
  const Wings wings[] = {{1, 1}, {0, 3}, {4, 0}, {3, 5}, {12, 7}, {30, 40}};
  std::mt19937 rng(5);
  const auto run = [&](auto sample, int depth) {
    using T = decltype(sample);
    for (const Shape& s : kShapes)
      for (const Wings& w : wings)
        for (const BorderOption b : kBorders) {
          SCOPED_TRACE(testing::Message() << TypeName(kPixTypeOf<T>) << " " << s.width << "x"
                                          << s.height << "x" << s.channels << " wings " << w.x
                                          << "," << w.y << " " << BorderName(b));
          TestImage src(kPixTypeOf<T>, s.width, s.height, s.channels, s.layout);
          TestImage dst(kPixTypeOf<T>, s.width, s.height, s.channels);
          // int16 samples stay where OpenCV's single-precision scaling is exact.
          std::uniform_int_distribution<int> value(sizeof(T) == 1 ? 0 : -3000,
                                                   sizeof(T) == 1 ? 255 : 3000);
          for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
              for (int c = 0; c < s.channels; ++c) Set<T>(src.img(), y, x, c, T(value(rng)));
          const T pixel[4] = {T(value(rng)), T(value(rng)), T(value(rng)), T(value(rng))};
          const cv::Scalar scalar(pixel[0], pixel[1], pixel[2], pixel[3]);
          ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), w.x, w.y, b, pixel), 0);
          const cv::Mat want = BlurAxis(BlurAxis(MatCopy<T>(src.img(), depth), w.y, true, b, scalar),
                                        w.x, false, b, scalar);
          const cv::Mat got = MatCopy<T>(dst.img(), depth);
          ASSERT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0);
        }
  };
  run(std::uint8_t{}, CV_8U);
  run(std::int16_t{}, CV_16S);
}

struct RealCase {
  int width, height, channels, wx, wy;
  BorderOption border;
  std::vector<double> pixel, src, want;
};

std::vector<RealCase> ReadRealCases() {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "box_real64.bin",
                   std::ios::binary);
  std::vector<RealCase> cases;
  std::int32_t head[6];
  while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
    RealCase c{head[0], head[1], head[2], head[3], head[4], static_cast<BorderOption>(head[5]),
               {}, {}, {}};
    const std::size_t n = static_cast<std::size_t>(c.width) * c.height * c.channels;
    c.pixel.resize(c.channels);
    c.src.resize(n);
    c.want.resize(n);
    in.read(reinterpret_cast<char*>(c.pixel.data()), c.channels * 8);
    in.read(reinterpret_cast<char*>(c.src.data()), n * 8);
    in.read(reinterpret_cast<char*>(c.want.data()), n * 8);
    cases.push_back(std::move(c));
  }
  return cases;
}

// Real images against SciPy: real64 within 1e-9, real32 (fed the rounded
// samples) within the rounding of single-precision running sums.
TEST(AverFilterImage, RealTypesMatchTwoScipyUniformFilters) {
  const std::vector<RealCase> cases = ReadRealCases();
  ASSERT_EQ(cases.size(), 20u);
  const auto run = [&](auto sample, double tolerance) {
    using T = decltype(sample);
    for (const RealCase& c : cases) {
      SCOPED_TRACE(testing::Message() << TypeName(kPixTypeOf<T>) << " " << c.width << "x"
                                      << c.height << "x" << c.channels << " wings " << c.wx << ","
                                      << c.wy << " " << BorderName(c.border));
      TestImage src(kPixTypeOf<T>, c.width, c.height, c.channels, Layout::kBottomUp);
      TestImage dst(kPixTypeOf<T>, c.width, c.height, c.channels);
      std::size_t i = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          for (int ch = 0; ch < c.channels; ++ch) Set<T>(src.img(), y, x, ch, T(c.src[i++]));
      std::vector<T> pixel(c.pixel.begin(), c.pixel.end());
      ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), c.wx, c.wy, c.border, pixel.data()), 0);
      i = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          for (int ch = 0; ch < c.channels; ++ch, ++i)
            ASSERT_NEAR(Get<T>(dst.img(), y, x, ch), c.want[i], tolerance) << y << "," << x;
      ASSERT_TRUE(dst.CanariesIntact());
    }
  };
  run(real64_t{}, 1e-9);
  run(real32_t{}, 2e-3);
}

// The sums of a real pass slide: each step adds the incoming sample before it
// subtracts the outgoing one, and rounding carries over. A row 2^24, 1, 1
// with wing 1: the first window sum 2^24 + 2^24 + 1 rounds to 2^25, the next
// slides to (2^25 + 1) - 2^24, that is 2^24, where a fresh sum would be
// 2^24 + 2.
TEST(AverFilterImage, RealSumsSlideInTheirOwnPrecision) {
  TestImage row(TYP_REAL32, 3, 1, 1), out(TYP_REAL32, 3, 1, 1);
  Set<real32_t>(row.img(), 0, 0, 0, 16777216.0f);
  Set<real32_t>(row.img(), 0, 1, 0, 1.0f);
  Set<real32_t>(row.img(), 0, 2, 0, 1.0f);
  ForBothVectorPaths([&] {
    ASSERT_EQ(AverFilterImage(&out.img(), &row.img(), 1, 0, BO_REPEAT), 0);
    EXPECT_EQ(Get<real32_t>(out.img(), 0, 0, 0), 33554432.0f / 3.0f);
    EXPECT_EQ(Get<real32_t>(out.img(), 0, 1, 0), 16777216.0f / 3.0f);
  });
}

TEST(AverFilterImage, VectorPathsGiveTheSameBytes) {
  const Wings wings[] = {{1, 1}, {2, 7}, {127, 3}, {128, 130}, {0, 40}};
  std::mt19937 rng(37);
  piximg_test::ForEachTypedType([&](auto sample) {
    using T = decltype(sample);
    for (const int channels : {1, 3})
      for (const Wings& w : wings)
        for (const BorderOption b : kBorders) {
          SCOPED_TRACE(testing::Message() << TypeName(kPixTypeOf<T>) << " " << channels
                                          << " channels wings " << w.x << "," << w.y << " "
                                          << BorderName(b));
          TestImage src(kPixTypeOf<T>, 61, 29, channels, Layout::kPadded, 1);
          TestImage avx(kPixTypeOf<T>, 61, 29, channels), sse(kPixTypeOf<T>, 61, 29, channels);
          FillBounded<T>(src.img(), rng);
          const T pixel[3] = {T(1), T(7), T(100)};
          piximg_testing::ForceNoAvx2(false);
          ASSERT_EQ(AverFilterImage(&avx.img(), &src.img(), w.x, w.y, b, pixel), 0);
          piximg_testing::ForceNoAvx2(true);
          ASSERT_EQ(AverFilterImage(&sse.img(), &src.img(), w.x, w.y, b, pixel), 0);
          piximg_testing::ForceNoAvx2(false);
          ASSERT_EQ(avx.Bytes(), sse.Bytes());
        }
  });
}

// Column x of a (2 wing + 1)-row image sums to x, for every x up to
// 255 (2 wing + 1): the middle output row holds every mean the 16-bit
// division can be asked for.
TEST(AverFilterImage, EveryWindowSumOfChosenWings) {
  for (const int wing : {1, 2, 3, 7, 63, 64, 100, 126, 127}) {
    SCOPED_TRACE(testing::Message() << "wing " << wing);
    const int r = 2 * wing + 1, sums = 255 * r + 1;
    TestImage src(TYP_UINT8, sums, r, 1, Layout::kTight), dst(TYP_UINT8, sums, r, 1);
    for (int x = 0; x < sums; ++x) {
      int rest = x;
      for (int y = 0; y < r; ++y) {
        const int v = rest > 255 ? 255 : rest;
        RowPtr(src.img(), y)[x] = static_cast<std::uint8_t>(v);
        rest -= v;
      }
    }
    ForBothVectorPaths([&] {
      ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), 0, wing, BO_REPEAT), 0);
      for (int x = 0; x < sums; ++x)
        ASSERT_EQ(RowPtr(dst.img(), wing)[x], (x + wing) / r) << "sum " << x;
    });
  }
}

TEST(AverFilterImage, WorkedValues) {
  TestImage row(TYP_UINT8, 3, 1, 1), out(TYP_UINT8, 3, 1, 1);
  const auto mean_of_middle = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    RowPtr(row.img(), 0)[0] = a;
    RowPtr(row.img(), 0)[1] = b;
    RowPtr(row.img(), 0)[2] = c;
    EXPECT_EQ(AverFilterImage(&out.img(), &row.img(), 1, 0, BO_REPEAT), 0);
    return RowPtr(out.img(), 0)[1];
  };
  EXPECT_EQ(mean_of_middle(0, 0, 1), 0) << "(1 + 1) / 3";
  EXPECT_EQ(mean_of_middle(0, 1, 1), 1) << "(2 + 1) / 3";
  // int8: (-2 - 1) / 3 = -1 and (-1 - 1) / 3 = 0.
  TestImage srow(TYP_INT8, 3, 1, 1), sout(TYP_INT8, 3, 1, 1);
  const auto signed_middle = [&](std::int8_t a, std::int8_t b, std::int8_t c) {
    Set<std::int8_t>(srow.img(), 0, 0, 0, a);
    Set<std::int8_t>(srow.img(), 0, 1, 0, b);
    Set<std::int8_t>(srow.img(), 0, 2, 0, c);
    EXPECT_EQ(AverFilterImage(&sout.img(), &srow.img(), 1, 0, BO_REPEAT), 0);
    return Get<std::int8_t>(sout.img(), 0, 1, 0);
  };
  EXPECT_EQ(signed_middle(-1, -1, 0), -1);
  EXPECT_EQ(signed_middle(-1, 0, 0), 0);
  // A one-row image of value 3 between constant rows of 0: (0 + 3 + 0 + 1) / 3.
  TestImage three(TYP_UINT8, 4, 1, 1), result(TYP_UINT8, 4, 1, 1);
  for (int x = 0; x < 4; ++x) RowPtr(three.img(), 0)[x] = 3;
  const std::uint8_t zero = 0;
  ASSERT_EQ(AverFilterImage(&result.img(), &three.img(), 0, 1, BO_CONSTANT, &zero), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(RowPtr(result.img(), 0)[x], 1);
  // One row with a repeated border comes out unchanged for any vertical wing;
  // constant images stay constant.
  std::mt19937 rng(2);
  TestImage one(TYP_UINT16, 50, 1, 2), same(TYP_UINT16, 50, 1, 2);
  one.FillRandom(rng);
  ASSERT_EQ(AverFilterImage(&same.img(), &one.img(), 0, 40, BO_SYMMETRIC), 0);
  EXPECT_TRUE(SameSamples(same.img(), one.img()));
  TestImage flat(TYP_INT32, 9, 7, 3), flat_out(TYP_INT32, 9, 7, 3);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c) Set<std::int32_t>(flat.img(), y, x, c, -123456789);
  ASSERT_EQ(AverFilterImage(&flat_out.img(), &flat.img(), 5, 11, BO_REPEAT), 0);
  EXPECT_TRUE(SameSamples(flat_out.img(), flat.img()));
}

// BO_IGNORE on the interior of a larger image gives what the filter of the
// whole image gives there (exactly for integers, within rounding for reals,
// whose running sums start elsewhere), in place too.
TEST(AverFilterImage, IgnoredBorderReadsTheSurroundingImage) {
  std::mt19937 rng(23);
  const Wings cases[] = {{3, 4}, {0, 6}, {7, 0}, {1, 1}, {8, 8}};
  const auto run = [&](auto sample) {
    using T = decltype(sample);
    TestImage big(kPixTypeOf<T>, 60, 50, 2, Layout::kPadded);
    FillBounded<T>(big.img(), rng);
    for (const Wings& c : cases) {
      SCOPED_TRACE(testing::Message() << TypeName(kPixTypeOf<T>) << " wings " << c.x << ","
                                      << c.y);
      const int x0 = 9, y0 = 8, w = 38, h = 30;
      TestImage whole(kPixTypeOf<T>, 60, 50, 2);
      ASSERT_EQ(AverFilterImage(&whole.img(), &big.img(), c.x, c.y, BO_REPEAT), 0);
      PixImg inner{};
      ASSERT_EQ(piximg::GetRegion(inner, big.img(), x0, y0, w, h), 0);
      TestImage dst(kPixTypeOf<T>, w, h, 2);
      ASSERT_EQ(AverFilterImage(&dst.img(), &inner, c.x, c.y, BO_IGNORE), 0);
      // The same interior filtered in place in a copy of the image.
      TestImage copy(kPixTypeOf<T>, 60, 50, 2);
      for (int y = 0; y < 50; ++y)
        std::copy_n(RowPtr(big.img(), y), 120 * sizeof(T), RowPtr(copy.img(), y));
      PixImg region{};
      ASSERT_EQ(piximg::GetRegion(region, copy.img(), x0, y0, w, h), 0);
      ASSERT_EQ(AverFilterImage(&region, &region, c.x, c.y, BO_IGNORE), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int ch = 0; ch < 2; ++ch) {
            const T got = Get<T>(dst.img(), y, x, ch);
            ASSERT_EQ(got, Get<T>(region, y, x, ch)) << "in place, " << y << "," << x;
            if constexpr (std::is_floating_point_v<T>)
              ASSERT_NEAR(got, Get<T>(whole.img(), y0 + y, x0 + x, ch), 1e-3) << y << "," << x;
            else
              ASSERT_EQ(got, Get<T>(whole.img(), y0 + y, x0 + x, ch)) << y << "," << x;
          }
    }
  };
  run(std::uint8_t{});
  run(std::int16_t{});
  run(std::uint64_t{});
  run(real32_t{});
}

TEST(AverFilterImage, InPlaceAndOverlappingUseGiveTheSeparateResult) {
  std::mt19937 rng(29);
  piximg_test::ForEachTypedType([&](auto sample) {
    using T = decltype(sample);
    constexpr int type = kPixTypeOf<T>;
    SCOPED_TRACE(TypeName(type));
    TestImage img(type, 41, 33, 1), separate(type, 41, 33, 1);
    FillBounded<T>(img.img(), rng);
    const std::size_t row_bytes = 41 * sizeof(T);
    ASSERT_EQ(AverFilterImage(&separate.img(), &img.img(), 4, 3, BO_CYCLIC), 0);
    {
      SCOPED_TRACE("in place");
      TestImage same(type, 41, 33, 1);
      for (int y = 0; y < 33; ++y) std::copy_n(RowPtr(img.img(), y), row_bytes, RowPtr(same.img(), y));
      ASSERT_EQ(AverFilterImage(&same.img(), &same.img(), 4, 3, BO_CYCLIC), 0);
      EXPECT_TRUE(SameSamples(same.img(), separate.img()));
    }
    {
      SCOPED_TRACE("destination two rows below the source in one buffer");
      TestImage both(type, 41, 35, 1);
      for (int y = 0; y < 33; ++y) std::copy_n(RowPtr(img.img(), y), row_bytes, RowPtr(both.img(), y));
      PixImg src{}, dst{};
      ASSERT_EQ(piximg::GetRegion(src, both.img(), 0, 0, 41, 33), 0);
      ASSERT_EQ(piximg::GetRegion(dst, both.img(), 0, 2, 41, 33), 0);
      ASSERT_EQ(AverFilterImage(&dst, &src, 4, 3, BO_CYCLIC), 0);
      EXPECT_TRUE(SameSamples(dst, separate.img()));
      EXPECT_TRUE(both.CanariesIntact());
    }
  });
}

TEST(AverFilterImage, RefusalsLeaveTheDestination) {
  std::mt19937 rng(31);
  TestImage src(TYP_UINT8, 16, 12, 1), dst(TYP_UINT8, 16, 12, 1), low(TYP_UINT8, 16, 11, 1),
      words(TYP_INT16, 16, 12, 1), words_dst(TYP_INT16, 16, 12, 1), rgb(TYP_UINT8, 16, 12, 3),
      halves(TYP_REAL16, 16, 12, 1), bits(TYP_UINT1, 16, 12, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  // A region whose BO_IGNORE margin would leave its block.
  piximg::ImageGuard block;
  PixImg proto{TYP_UINT8, 20, 20, 1, 0, 0, nullptr, nullptr};
  ASSERT_EQ(piximg::ClonePrototype(block.get(), proto), 0);
  PixImg corner{};
  ASSERT_EQ(piximg::GetRegion(corner, block.get(), 2, 3, 16, 12), 0);
  PixImg unallocated = src.img();
  unallocated.p_zero_line = nullptr;
  const std::vector<std::uint8_t> before = dst.Bytes();
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    int wx, wy;
    int border;
    bool value;
    int code;
  } cases[] = {
      {"null source", &dst.img(), nullptr, 1, 1, BO_REPEAT, false, -1},
      {"unallocated source", &dst.img(), &unallocated, 1, 1, BO_REPEAT, false, -1},
      {"negative wing", &dst.img(), &src.img(), -1, 1, BO_REPEAT, false, -1},
      {"wing of 2^30", &dst.img(), &src.img(), 1 << 30, 1, BO_REPEAT, false, -1},
      {"types differ, sizes too", &dst.img(), &words.img(), 1, 1, BO_REPEAT, false, -3},
      {"half-precision samples", &halves.img(), &halves.img(), 1, 1, BO_REPEAT, false, -3},
      {"one-bit samples", &bits.img(), &bits.img(), 1, 1, BO_REPEAT, false, -3},
      {"border option 6", &dst.img(), &src.img(), 1, 1, 6, false, -3},
      {"heights differ", &dst.img(), &low.img(), 1, 1, BO_REPEAT, false, -1},
      {"channels differ", &dst.img(), &rgb.img(), 1, 1, BO_REPEAT, false, -1},
      {"uint8 wing beyond exact 32-bit sums", &dst.img(), &src.img(), 8405024, 1, BO_REPEAT, false, -1},
      {"int16 wing beyond exact 32-bit sums", &words_dst.img(), &words.img(), 1, 32768, BO_REPEAT, false, -1},
      {"constant border without a value", &dst.img(), &src.img(), 1, 1, BO_CONSTANT, false, -1},
      {"constant border without a value, no wings", &dst.img(), &src.img(), 0, 0, BO_CONSTANT, false, -1},
      {"void border with a wing", &dst.img(), &src.img(), 0, 1, BO_VOID, false, -3},
      {"ignored border reaching out of the block", &dst.img(), &corner, 3, 2, BO_IGNORE, false, -1},
  };
  const std::uint8_t value = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(AverFilterImage(c.dst, c.src, c.wx, c.wy, static_cast<BorderOption>(c.border),
                              c.value ? &value : nullptr),
              c.code);
  }
  EXPECT_EQ(dst.Bytes(), before);
  // Without wings even the void border copies; within its block the
  // ignored border is accepted.
  ASSERT_EQ(AverFilterImage(&dst.img(), &src.img(), 0, 0, BO_VOID), 0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
  EXPECT_EQ(AverFilterImage(&dst.img(), &corner, 2, 3, BO_IGNORE), 0);
}

TEST(AverFilterImage, EmptyImagesWriteNothing) {
  for (const auto& size : {std::pair{0, 5}, std::pair{6, 0}})
    for (int b = BO_IGNORE; b <= BO_VOID; ++b) {
      SCOPED_TRACE(testing::Message() << size.first << "x" << size.second << " border " << b);
      TestImage src(TYP_INT32, size.first, size.second, 2), dst(TYP_INT32, size.first, size.second, 2);
      const std::int32_t value[2] = {1, 2};
      EXPECT_EQ(AverFilterImage(&dst.img(), &src.img(), 3, 2, static_cast<BorderOption>(b), value),
                0);
      EXPECT_TRUE(dst.CanariesIntact());
    }
}

TEST(AverFilterImage, MemoryRefusedLeavesNothingBehind) {
  std::mt19937 rng(3);
  const auto live = piximg_testing::LiveAllocations();
  piximg_test::ForEachTypedType([&](auto sample) {
    using T = decltype(sample);
    SCOPED_TRACE(TypeName(kPixTypeOf<T>));
    TestImage src(kPixTypeOf<T>, 2000, 6, 3), dst(kPixTypeOf<T>, 2000, 6, 3);
    FillBounded<T>(src.img(), rng);
    const std::vector<std::uint8_t> before = dst.Bytes();
    for (const bool in_place : {false, true}) {
      PixImg* out = in_place ? &src.img() : &dst.img();
      const std::vector<std::uint8_t> kept = in_place ? src.Bytes() : before;
      piximg_testing::FailAllocationsAfter(in_place ? 1 : 0);
      EXPECT_EQ(AverFilterImage(out, &src.img(), 9, 4, BO_SYMMETRIC), -2);
      piximg_testing::FailAllocationsAfter(-1);
      EXPECT_EQ(in_place ? src.Bytes() : dst.Bytes(), kept);
    }
  });
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
}

}  // namespace
