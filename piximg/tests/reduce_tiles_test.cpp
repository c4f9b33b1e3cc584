// Tile reduction: every code, type and channel count against a NumPy
// reference of the centre-rule tiles (tests/data/make_reduce_tiles_fixtures.py),
// whole-image and per-row or per-column statistics against OpenCV, the
// worked values, extents beyond 46,340 lines, refusals, temporaries that
// cannot be had, and calls on the source's own memory.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "piximg/internal/allocation_probe.h"
#include "piximg/reduce_tiles.h"
#include "piximg/scale_with_quality.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/fixture_files.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::CaseFile;
using piximg_test::ExpectResampleCase;
using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::GetPacked;
using piximg_test::MatOf;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;

TEST(ReduceImageTiles, MatchesTheNumPyReference) {
  CaseFile file("reduce_tiles_cases.bin", "QZRT");
  ASSERT_TRUE(file.ok());
  int cases = 0;
  while (cases < file.count()) {
    const int type = file.Int(), op = file.Int(), channels = file.Int(), sw = file.Int();
    const int sh = file.Int(), dw = file.Int(), dh = file.Int();
    ++cases;
    SCOPED_TRACE(::testing::Message() << "type " << type << ", op " << op << ", " << channels << " ch, "
                                      << sw << "x" << sh << " -> " << dw << "x" << dh);
    ASSERT_NO_FATAL_FAILURE(ExpectResampleCase(file, cases, type, channels, sw, sh, dw, dh,
                                               [&](PixImg* dst, const PixImg* src) {
                                                 return ReduceImageTiles(dst, src, static_cast<CoOp>(op));
                                               }));
  }
  EXPECT_EQ(cases, 6 * 7 * 10 + 6 * 3);
  EXPECT_TRUE(file.done());
}

// cv::reduce along one axis and cv::sum / cv::minMaxLoc over the whole
// image, channel by channel, on integer-valued samples whose sums stay in
// range (OpenCV adds in an order of its own).
TEST(ReduceImageTiles, AgreesWithOpenCv) {
  std::mt19937 rng(2808);
  struct Kind {
    int type, cv_depth, top;
  };
  for (const Kind k : {Kind{TYP_UINT8, CV_8U, 255}, Kind{TYP_UINT16, CV_16U, 65535},
                       Kind{TYP_REAL32, CV_32F, 1000}, Kind{TYP_REAL64, CV_64F, 100000}}) {
    for (int channels : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << "type " << k.type << ", " << channels << " ch");
      TestImage src(k.type, 53, 31, channels);
      for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 53; ++x)
          for (int c = 0; c < channels; ++c) {
            const int v = std::uniform_int_distribution<int>(0, k.top)(rng);
            if (k.type == TYP_REAL32) Set<real32_t>(src.img(), y, x, c, static_cast<real32_t>(v));
            else if (k.type == TYP_REAL64) Set<real64_t>(src.img(), y, x, c, v);
            else piximg_test::SetSample(src.img(), y, x, c, static_cast<std::uint64_t>(v));
          }
      const cv::Mat s = MatOf(src.img());
      for (const auto& [op, cv_op] : {std::pair{COOP_MIN, cv::REDUCE_MIN}, std::pair{COOP_MAX, cv::REDUCE_MAX}}) {
        TestImage row(k.type, 53, 1, channels), column(k.type, 1, 31, channels);
        ASSERT_EQ(ReduceImageTiles(&row.img(), &src.img(), op), 0);
        ASSERT_EQ(ReduceImageTiles(&column.img(), &src.img(), op), 0);
        cv::Mat cv_row, cv_column;
        cv::reduce(s, cv_row, 0, cv_op);
        cv::reduce(s, cv_column, 1, cv_op);
        EXPECT_EQ(cv::norm(MatOf(row.img()), cv_row, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(MatOf(column.img()), cv_column, cv::NORM_INF), 0.0);
        TestImage one(k.type, 1, 1, channels);
        ASSERT_EQ(ReduceImageTiles(&one.img(), &src.img(), op), 0);
        for (int c = 0; c < channels; ++c) {
          cv::Mat plane;
          cv::extractChannel(s, plane, c);
          double low, high;
          cv::minMaxLoc(plane, &low, &high);
          const double got = k.type == TYP_REAL32   ? Get<real32_t>(one.img(), 0, 0, c)
                             : k.type == TYP_REAL64 ? Get<real64_t>(one.img(), 0, 0, c)
                                                    : static_cast<double>(piximg_test::GetSample(one.img(), 0, 0, c));
          EXPECT_EQ(got, op == COOP_MIN ? low : high);
        }
      }
      if (k.type == TYP_REAL32 || k.type == TYP_REAL64) {
        TestImage row(k.type, 53, 1, channels), column(k.type, 1, 31, channels), one(k.type, 1, 1, channels);
        ASSERT_EQ(ReduceImageTiles(&row.img(), &src.img(), COOP_ADD), 0);
        ASSERT_EQ(ReduceImageTiles(&column.img(), &src.img(), COOP_ADD), 0);
        ASSERT_EQ(ReduceImageTiles(&one.img(), &src.img(), COOP_ADD), 0);
        cv::Mat cv_row, cv_column;
        cv::reduce(s, cv_row, 0, cv::REDUCE_SUM);
        cv::reduce(s, cv_column, 1, cv::REDUCE_SUM);
        EXPECT_EQ(cv::norm(MatOf(row.img()), cv_row, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(MatOf(column.img()), cv_column, cv::NORM_INF), 0.0);
        const cv::Scalar total = cv::sum(s);
        for (int c = 0; c < channels; ++c)
          EXPECT_EQ(k.type == TYP_REAL32 ? Get<real32_t>(one.img(), 0, 0, c) : Get<real64_t>(one.img(), 0, 0, c),
                    total[c]);
      }
    }
  }
  // 32-bit sums of a mask, the way the callers total them, against cv::sum.
  TestImage mask(TYP_UINT32, 301, 199, 1), total(TYP_UINT32, 1, 1, 1);
  for (int y = 0; y < 199; ++y)
    for (int x = 0; x < 301; ++x)
      Set<std::uint32_t>(mask.img(), y, x, 0, std::uniform_int_distribution<int>(0, 1)(rng) * 255u);
  ASSERT_EQ(ReduceImageTiles(&total.img(), &mask.img(), COOP_ADD), 0);
  PixImg as_int = mask.img();
  as_int.scalar_type = TYP_INT32;
  EXPECT_EQ(Get<std::uint32_t>(total.img(), 0, 0, 0), cv::sum(MatOf(as_int))[0]);
}

template <typename T>
T Reduce(int op, std::vector<T> samples, int width) {
  const int height = static_cast<int>(samples.size()) / width;
  TestImage src(kPixTypeOf<T>, width, height, 1), dst(kPixTypeOf<T>, 1, 1, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) Set<T>(src.img(), y, x, 0, samples[y * width + x]);
  EXPECT_EQ(ReduceImageTiles(&dst.img(), &src.img(), static_cast<CoOp>(op)), 0);
  return Get<T>(dst.img(), 0, 0, 0);
}

TEST(ReduceImageTiles, WorkedValues) {
  using U8 = std::uint8_t;
  using U16 = std::uint16_t;
  using U32 = std::uint32_t;
  EXPECT_EQ(Reduce<U8>(COOP_ADF, {10, 200, 37}, 3), 190);
  EXPECT_EQ(Reduce<U8>(COOP_ADD, {200, 100, 50}, 1), 255);
  EXPECT_EQ(Reduce<U16>(COOP_ADD, {40000, 30000}, 1), 65535);
  EXPECT_EQ(Reduce<U32>(COOP_ADD, {4294967295u, 2}, 1), 1u);
  EXPECT_EQ(Reduce<std::uint64_t>(COOP_MIN, {std::uint64_t{1} << 63, 1}, 1), 1u);
  EXPECT_EQ(Reduce<U8>(COOP_MUL, {16, 16}, 1), 255);
  EXPECT_EQ(Reduce<U8>(COOP_MUL, {2, 127}, 2), 254);
  EXPECT_EQ(Reduce<U8>(COOP_MUL, {3, 85, 0, 9}, 2), 0);
  EXPECT_EQ(Reduce<U16>(COOP_MUL, {256, 256}, 2), 65535);
  EXPECT_EQ(Reduce<U16>(COOP_MUL, {256, 255}, 1), 65280);
  EXPECT_EQ(Reduce<U32>(COOP_MUL, {65536, 65536}, 1), 0u);
  EXPECT_EQ(Reduce<U32>(COOP_MUL, {65536, 65537}, 2), 65536u);
  EXPECT_EQ(Reduce<U16>(COOP_SSQ, {3, 4}, 2), 25);
  EXPECT_EQ(Reduce<U16>(COOP_SSQ, {256, 1}, 2), 65535);
  // A 2 x 2 real tile a b / c d multiplies down the columns first: (a c)(b d).
  const float a = 1.1f, b = 3.3f, c = 7.7f, d = 0.3f;
  const float product = Reduce<real32_t>(COOP_MUL, {a, b, c, d}, 2);
  EXPECT_EQ(product, (a * c) * (b * d));
  // 100 x 100 samples of 3: saturated as bytes, exact as 32-bit samples.
  EXPECT_EQ(Reduce<U8>(COOP_ADD, std::vector<U8>(10000, 3), 100), 255);
  EXPECT_EQ(Reduce<U32>(COOP_ADD, std::vector<U32>(10000, 3), 100), 30000u);
  // Equal sizes: MIN, MAX, ADD and MUL copy, ADF gives zeros, SSQ squares.
  std::mt19937 rng(2809);
  TestImage src(TYP_UINT8, 7, 5, 3);
  src.FillRandom(rng);
  for (CoOp op : {COOP_MIN, COOP_MAX, COOP_ADD, COOP_MUL, COOP_ADF, COOP_SSQ}) {
    TestImage dst(TYP_UINT8, 7, 5, 3);
    ASSERT_EQ(ReduceImageTiles(&dst.img(), &src.img(), op), 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        for (int k = 0; k < 3; ++k) {
          const unsigned v = Get<U8>(src.img(), y, x, k);
          const unsigned want = op == COOP_ADF ? 0 : op == COOP_SSQ ? (v * v > 255 ? 255 : v * v) : v;
          ASSERT_EQ(Get<U8>(dst.img(), y, x, k), want) << op;
        }
  }
}

// Groups of a 50,000-line extent reduced by one line: one group of two,
// found without arithmetic overflow and without reading past the image.
TEST(ReduceImageTiles, ExtentsBeyondThirtyTwoBitGroupArithmetic) {
  const int s = 50000, d = 49999;
  std::vector<int> owner(s);
  for (std::int64_t r = 0; r < s; ++r) owner[r] = static_cast<int>((2 * r + 1) * d / (2 * s));
  TestImage tall(TYP_UINT16, 1, s, 1), tall_out(TYP_UINT16, 1, d, 1);
  TestImage wide(TYP_UINT16, s, 1, 2), wide_out(TYP_UINT16, d, 1, 2);
  for (int r = 0; r < s; ++r) {
    Set<std::uint16_t>(tall.img(), r, 0, 0, static_cast<std::uint16_t>(r % 1000));
    Set<std::uint16_t>(wide.img(), 0, r, 0, static_cast<std::uint16_t>(r % 1000));
    Set<std::uint16_t>(wide.img(), 0, r, 1, 1);
  }
  ASSERT_EQ(ReduceImageTiles(&tall_out.img(), &tall.img(), COOP_ADD), 0);
  ASSERT_EQ(ReduceImageTiles(&wide_out.img(), &wide.img(), COOP_ADD), 0);
  std::vector<int> want(d, 0), count(d, 0);
  for (int r = 0; r < s; ++r) {
    want[owner[r]] += r % 1000;
    ++count[owner[r]];
  }
  for (int i = 0; i < d; ++i) {
    ASSERT_EQ(Get<std::uint16_t>(tall_out.img(), i, 0, 0), want[i]) << i;
    ASSERT_EQ(Get<std::uint16_t>(wide_out.img(), 0, i, 0), want[i]) << i;
    ASSERT_EQ(Get<std::uint16_t>(wide_out.img(), 0, i, 1), count[i]) << i;
  }
  EXPECT_TRUE(tall_out.CanariesIntact());
  EXPECT_TRUE(wide_out.CanariesIntact());
}

TEST(ReduceImageTiles, Refusals) {
  std::mt19937 rng(2810);
  TestImage src(TYP_UINT8, 9, 6, 2), dst(TYP_UINT8, 3, 2, 2);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const auto before = dst.Bytes();
  TestImage wide(TYP_UINT8, 10, 2, 2), tall(TYP_UINT8, 3, 7, 2), one(TYP_UINT8, 3, 2, 1), u16(TYP_UINT16, 3, 2, 2);
  for (CoOp op : {COOP_MIN, COOP_ADF, COOP_MUL, COOP_SSQ}) {
    EXPECT_EQ(ReduceImageTiles(&wide.img(), &src.img(), op), -1);
    EXPECT_EQ(ReduceImageTiles(&tall.img(), &src.img(), op), -1);
    EXPECT_EQ(ReduceImageTiles(&one.img(), &src.img(), op), -1);
    EXPECT_EQ(ReduceImageTiles(&u16.img(), &src.img(), op), -1);
    EXPECT_EQ(ReduceImageTiles(nullptr, &src.img(), op), -1);
    EXPECT_EQ(ReduceImageTiles(&dst.img(), nullptr, op), -1);
  }
  for (int code : {0, 4, 8, 9, 11, -1, 12})
    EXPECT_EQ(ReduceImageTiles(&dst.img(), &src.img(), static_cast<CoOp>(code)), -3) << code;
  for (int type : {TYP_INT16, TYP_REAL16, TYP_UINT1, TYP_INT8, TYP_INT32, TYP_INT64}) {
    TestImage other_src(type, 9, 6, 2), other(type, 3, 2, 2);
    EXPECT_EQ(ReduceImageTiles(&other.img(), &other_src.img(), COOP_MAX), -3) << type;
  }
  PixImg unset = dst.img();
  unset.scalar_type = -1;
  EXPECT_EQ(ReduceImageTiles(&unset, &src.img(), COOP_MAX), -1);
  PixImg no_pixels = src.img();
  no_pixels.p_zero_line = nullptr;
  EXPECT_EQ(ReduceImageTiles(&dst.img(), &no_pixels, COOP_MAX), -1);
  // A destination one row down the source's own buffer, same stride.
  PixImg shifted = src.img();
  shifted.p_zero_line = RowPtr(src.img(), 1);
  shifted.width = 4;
  shifted.height = 3;
  const auto source_before = src.Bytes();
  for (CoOp op : {COOP_MIN, COOP_ADD, COOP_ADF, COOP_SSQ})
    EXPECT_EQ(ReduceImageTiles(&shifted, &src.img(), op), -1);
  EXPECT_EQ(src.Bytes(), source_before);
  EXPECT_EQ(dst.Bytes(), before);
  // The average goes to the resampler before any check: larger destinations
  // are enlarged, and types this operation does not serve are averaged.
  TestImage grown(TYP_UINT8, 18, 12, 2), grown_too(TYP_UINT8, 18, 12, 2);
  ASSERT_EQ(ReduceImageTiles(&grown.img(), &src.img(), COOP_AVE), 0);
  ASSERT_EQ(ScaleImageWithQuality(&grown_too.img(), &src.img(), QO_PIXEL), 0);
  EXPECT_TRUE(SameSamples(grown.img(), grown_too.img()));
  TestImage i16_src(TYP_INT16, 9, 6, 2), i16(TYP_INT16, 4, 4, 2), i16_too(TYP_INT16, 4, 4, 2);
  i16_src.FillRandom(rng);
  ASSERT_EQ(ReduceImageTiles(&i16.img(), &i16_src.img(), COOP_AVE), 0);
  ASSERT_EQ(ScaleImageWithQuality(&i16_too.img(), &i16_src.img(), QO_PIXEL), 0);
  EXPECT_TRUE(SameSamples(i16.img(), i16_too.img()));
  EXPECT_EQ(ReduceImageTiles(nullptr, &src.img(), COOP_AVE), -1);
  TestImage empty(TYP_UINT8, 0, 2, 2);
  EXPECT_EQ(ReduceImageTiles(&empty.img(), &src.img(), COOP_ADF), 0);
  EXPECT_TRUE(empty.CanariesIntact());
}

// Every temporary that cannot be had gives -2, writes nothing and leaves
// nothing allocated.
TEST(ReduceImageTiles, TemporariesThatCannotBeHad) {
  std::mt19937 rng(2811);
  TestImage src(TYP_REAL32, 9, 8, 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c) Set<real32_t>(src.img(), y, x, c, std::uniform_real_distribution<float>(-9, 9)(rng));
  for (CoOp op : {COOP_ADD, COOP_ADF, COOP_SSQ, COOP_MUL}) {
    for (const auto& size : {std::pair{4, 3}, std::pair{4, 8}}) {
      TestImage want(TYP_REAL32, size.first, size.second, 3);
      ASSERT_EQ(ReduceImageTiles(&want.img(), &src.img(), op), 0);
      const std::int64_t live = piximg_testing::LiveAllocations();
      for (int allowed = 0;; ++allowed) {
        TestImage dst(TYP_REAL32, size.first, size.second, 3);
        const auto before = dst.Bytes();
        piximg_testing::FailAllocationsAfter(allowed);
        const int rc = ReduceImageTiles(&dst.img(), &src.img(), op);
        piximg_testing::FailAllocationsAfter(-1);
        EXPECT_EQ(piximg_testing::LiveAllocations(), live);
        if (rc == 0) {
          EXPECT_TRUE(SameSamples(dst.img(), want.img()));
          EXPECT_GT(allowed, 0);
          break;
        }
        ASSERT_EQ(rc, -2) << op << " with " << allowed << " allocations";
        EXPECT_EQ(dst.Bytes(), before);
      }
    }
  }
}

// A destination that starts at the source's first row with its stride
// reduces as a separate one would.
TEST(ReduceImageTiles, OnTheSourcesOwnMemory) {
  std::mt19937 rng(2812);
  for (CoOp op : {COOP_MIN, COOP_ADD, COOP_ADF, COOP_MUL, COOP_SSQ})
    for (const auto& size : {std::pair{4, 3}, std::pair{11, 3}, std::pair{4, 7}}) {
      TestImage buffer(TYP_UINT16, 11, 7, 2), want(TYP_UINT16, size.first, size.second, 2);
      buffer.FillRandom(rng);
      ASSERT_EQ(ReduceImageTiles(&want.img(), &buffer.img(), op), 0);
      PixImg dst = buffer.img();
      dst.width = size.first;
      dst.height = size.second;
      ASSERT_EQ(ReduceImageTiles(&dst, &buffer.img(), op), 0);
      EXPECT_TRUE(SameSamples(dst, want.img())) << op;
      EXPECT_TRUE(buffer.CanariesIntact());
    }
}

TEST(ReduceImageTiles, SinglePrecisionSumsAreTheSameOnEveryPath) {
  std::mt19937 rng(2813);
  for (int width : {11, 17, 64}) {
    TestImage src(TYP_REAL32, width, 23, 1);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < width; ++x)
        Set<real32_t>(src.img(), y, x, 0, std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng));
    std::vector<std::vector<std::uint8_t>> results;
    ForBothVectorPaths([&] {
      for (CoOp op : {COOP_ADD, COOP_MIN, COOP_MAX}) {
        TestImage dst(TYP_REAL32, width, 4, 1), dot(TYP_REAL32, 1, 1, 1);
        ASSERT_EQ(ReduceImageTiles(&dst.img(), &src.img(), op), 0);
        ASSERT_EQ(ReduceImageTiles(&dot.img(), &src.img(), op), 0);
        results.push_back(GetPacked(dst.img()));
        results.push_back(GetPacked(dot.img()));
      }
    });
    ASSERT_EQ(results.size(), 12u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(results[k], results[k + 6]) << width;
  }
}

}  // namespace
