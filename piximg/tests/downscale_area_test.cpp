// Area downscaling of every averaged sample type against a plain reference
// (group membership by the centre rule, per-type rounding), the worked groups
// and roundings, and the gate of the general resampler.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "piximg/downscale_area.h"
#include "piximg/record.h"
#include "piximg/scale_with_quality.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::FiniteSpecialSample;
using piximg_test::ForBothVectorPaths;
using piximg_test::ForEachTypedType;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::MeanRef;
using piximg_test::SameBits;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::TestImage;

// ---- reference --------------------------------------------------------------

template <typename T>
struct Grid {
  int w, h, c;
  std::vector<T> v;
  T& at(int y, int x, int k) { return v[(static_cast<std::size_t>(y) * w + x) * c + k]; }
};

template <typename T>
Grid<T> Read(const PixImg& img) {
  Grid<T> g{img.width, img.height, img.channels, {}};
  g.v.resize(static_cast<std::size_t>(g.w) * g.h * g.c);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      for (int k = 0; k < g.c; ++k) g.at(y, x, k) = Get<T>(img, y, x, k);
  return g;
}

// Source line i of s goes to destination line floor((2i + 1) * d / (2s)).
std::vector<std::vector<int>> Members(int s, int d) {
  std::vector<std::vector<int>> m(d);
  for (std::int64_t i = 0; i < s; ++i) m[(2 * i + 1) * d / (2 * s)].push_back(static_cast<int>(i));
  return m;
}

template <typename T>
Grid<T> DownscaleRef(Grid<T> a, int width, int height) {
  if (height < a.h) {
    Grid<T> r{a.w, height, a.c, std::vector<T>(static_cast<std::size_t>(a.w) * height * a.c)};
    const auto groups = Members(a.h, height);
    for (int j = 0; j < height; ++j)
      for (int x = 0; x < a.w; ++x)
        for (int k = 0; k < a.c; ++k) {
          std::vector<T> xs;
          for (int y : groups[j]) xs.push_back(a.at(y, x, k));
          r.at(j, x, k) = MeanRef(xs, true);
        }
    a = r;
  }
  if (width < a.w) {
    Grid<T> r{width, a.h, a.c, std::vector<T>(static_cast<std::size_t>(width) * a.h * a.c)};
    const auto groups = Members(a.w, width);
    for (int y = 0; y < a.h; ++y)
      for (int j = 0; j < width; ++j)
        for (int k = 0; k < a.c; ++k) {
          std::vector<T> xs;
          for (int x : groups[j]) xs.push_back(a.at(y, x, k));
          // One-channel thirds take the exact mean of three, also of 64-bit samples.
          r.at(y, j, k) = MeanRef(xs, !(a.c == 1 && a.w == 3 * width));
        }
    a = r;
  }
  return a;
}

struct Size4 {
  int sw, sh, dw, dh;
};
const Size4 kShrinks[] = {{10, 3, 3, 3},   {3, 10, 3, 3},   {7, 7, 2, 2},   {12, 5, 4, 5},
                          {33, 17, 11, 4}, {40, 30, 13, 29}, {9, 300, 3, 1}, {600, 2, 2, 1},
                          {6, 6, 6, 6},    {1, 50, 1, 7},   {64, 3, 63, 2}};

TEST(DownscaleImageByArea, EveryTypeMatchesTheReference) {
  std::mt19937 rng(41);
  ForBothVectorPaths([&] {
    ForEachTypedType([&](auto sample) {
      using T = decltype(sample);
      const int type = kPixTypeOf<T>;
      for (const Size4& s : kShrinks)
        for (int channels : {1, 3}) {
          SCOPED_TRACE(::testing::Message() << "type " << type << ", " << s.sw << "x" << s.sh
                                            << " -> " << s.dw << "x" << s.dh << ", "
                                            << channels << " ch");
          TestImage src(type, s.sw, s.sh, channels, Layout::kBottomUp);
          TestImage dst(type, s.dw, s.dh, channels);
          for (int y = 0; y < s.sh; ++y)
            for (int x = 0; x < s.sw; ++x)
              for (int k = 0; k < channels; ++k) Set<T>(src.img(), y, x, k, FiniteSpecialSample<T>(rng));
          ASSERT_EQ(DownscaleImageByArea<T>(&dst.img(), &src.img()), 0);
          Grid<T> want = DownscaleRef(Read<T>(src.img()), s.dw, s.dh);
          for (int y = 0; y < s.dh; ++y)
            for (int x = 0; x < s.dw; ++x)
              for (int k = 0; k < channels; ++k)
                ASSERT_TRUE(SameBits(Get<T>(dst.img(), y, x, k), want.at(y, x, k)))
                    << "(" << y << ", " << x << ", " << k << ")";
          EXPECT_TRUE(dst.CanariesIntact());
          // The general resampler hands the same shrink over under both qualities.
          TestImage again(type, s.dw, s.dh, channels);
          ASSERT_EQ(ScaleImageWithQuality(&again.img(), &src.img(), QO_SUBPIXEL), 0);
          EXPECT_TRUE(SameSamples(again.img(), dst.img()));
        }
    });
  });
}

template <typename T>
std::vector<T> Column(int type, const std::vector<T>& rows, int out_rows) {
  TestImage src(type, 1, static_cast<int>(rows.size()), 1), dst(type, 1, out_rows, 1);
  for (std::size_t y = 0; y < rows.size(); ++y) Set<T>(src.img(), static_cast<int>(y), 0, 0, rows[y]);
  EXPECT_EQ(DownscaleRowsByArea<T>(&dst.img(), &src.img()), 0);
  std::vector<T> out;
  for (int y = 0; y < out_rows; ++y) out.push_back(Get<T>(dst.img(), y, 0, 0));
  return out;
}

TEST(DownscaleImageByArea, WorkedGroupsAndRoundings) {
  // 10 rows to 3: rows 0-2, 3-6, 7-9. 7 rows to 2: rows 0-2 and 3-6 (the
  // centre of row 3 lies on the boundary and goes to the later line).
  EXPECT_EQ(Column<std::uint16_t>(TYP_UINT16, {0, 0, 3, 10, 10, 10, 10, 5, 5, 8}, 3),
            (std::vector<std::uint16_t>{1, 10, 6}));
  EXPECT_EQ(Column<std::uint8_t>(TYP_UINT8, {3, 3, 3, 9, 9, 9, 9}, 2),
            (std::vector<std::uint8_t>{3, 9}));
  EXPECT_EQ(Column<std::uint8_t>(TYP_UINT8, {1, 2}, 1), (std::vector<std::uint8_t>{2}));
  EXPECT_EQ(Column<std::int8_t>(TYP_INT8, {-1, -2}, 1), (std::vector<std::int8_t>{-2}));
  EXPECT_EQ(Column<std::int8_t>(TYP_INT8, {1, 2}, 1), (std::vector<std::int8_t>{2}));
  EXPECT_EQ(Column<std::int16_t>(TYP_INT16, {-3, -4}, 1), (std::vector<std::int16_t>{-4}));
  // 64-bit rows average in single precision; the three-to-one column
  // shortcut is exact.
  EXPECT_EQ(Column<std::uint64_t>(TYP_UINT64, {16777217, 16777217}, 1),
            (std::vector<std::uint64_t>{16777216}));
  TestImage three(TYP_UINT64, 3, 1, 1), one(TYP_UINT64, 1, 1, 1);
  for (int x = 0; x < 3; ++x) Set<std::uint64_t>(three.img(), 0, x, 0, 16777217);
  ASSERT_EQ(DownscaleImageByArea<std::uint64_t>(&one.img(), &three.img()), 0);
  EXPECT_EQ(Get<std::uint64_t>(one.img(), 0, 0, 0), 16777217u);
  TestImage rgb(TYP_UINT64, 3, 1, 3), rgb_one(TYP_UINT64, 1, 1, 3);
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) Set<std::uint64_t>(rgb.img(), 0, x, k, 16777217);
  ASSERT_EQ(DownscaleImageByArea<std::uint64_t>(&rgb_one.img(), &rgb.img()), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Get<std::uint64_t>(rgb_one.img(), 0, 0, k), 16777216u);
  // Extremes of the 64-bit types through the exact shortcut.
  TestImage big(TYP_INT64, 3, 1, 1), big_one(TYP_INT64, 1, 1, 1);
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  for (int x = 0; x < 3; ++x) Set<std::int64_t>(big.img(), 0, x, 0, x == 2 ? top - 1 : top);
  ASSERT_EQ(DownscaleImageByArea<std::int64_t>(&big_one.img(), &big.img()), 0);
  EXPECT_EQ(Get<std::int64_t>(big_one.img(), 0, 0, 0), top);  // (3 * top - 1) / 3 rounds up
  // Two rows then two columns round twice: (0, 1) and (0, 0) give 1, not 0.
  TestImage square(TYP_UINT8, 2, 2, 1), dot(TYP_UINT8, 1, 1, 1);
  Set<std::uint8_t>(square.img(), 0, 0, 0, 0);
  Set<std::uint8_t>(square.img(), 0, 1, 0, 1);
  Set<std::uint8_t>(square.img(), 1, 0, 0, 0);
  Set<std::uint8_t>(square.img(), 1, 1, 0, 0);
  ASSERT_EQ(DownscaleImageByArea<std::uint8_t>(&dot.img(), &square.img()), 0);
  EXPECT_EQ(Get<std::uint8_t>(dot.img(), 0, 0, 0), 1);
  // Real rows a, b, c: ((a + b) + c) / 3 in single precision.
  const float a = 0.1f, b = 1e8f, c = -1e8f;
  EXPECT_EQ(Column<real32_t>(TYP_REAL32, {a, b, c}, 1), (std::vector<real32_t>{((a + b) + c) / 3}));
}

template <typename T>
std::vector<T> AverageColumn(const std::vector<T>& rows, int out_rows) {
  const int type = kPixTypeOf<T>;
  TestImage src(type, 1, static_cast<int>(rows.size()), 1), dst(type, 1, out_rows, 1);
  for (std::size_t y = 0; y < rows.size(); ++y) Set<T>(src.img(), static_cast<int>(y), 0, 0, rows[y]);
  EXPECT_EQ(AverageTileRows<T>(&dst.img(), &src.img()), 0);
  std::vector<T> out;
  for (int y = 0; y < out_rows; ++y) out.push_back(Get<T>(dst.img(), y, 0, 0));
  return out;
}

// The wide integer members under their tile-reduction name.
TEST(AverageTileRows, WorkedGroupsAndExtremes) {
  using U64 = std::uint64_t;
  EXPECT_EQ(AverageColumn<std::uint16_t>({1, 2, 3, 4, 5}, 2), (std::vector<std::uint16_t>{2, 4}));
  EXPECT_EQ(AverageColumn<std::uint16_t>({9, 1, 2}, 2), (std::vector<std::uint16_t>{9, 2}));
  EXPECT_EQ(AverageColumn<std::uint32_t>({4294967295u, 4294967294u}, 1), (std::vector<std::uint32_t>{4294967295u}));
  EXPECT_EQ(AverageColumn<std::int16_t>({-1, -2}, 1), (std::vector<std::int16_t>{-2}));
  EXPECT_EQ(AverageColumn<std::int16_t>({-1, 0}, 1), (std::vector<std::int16_t>{-1}));
  EXPECT_EQ(AverageColumn<std::int16_t>({-3, -3, -2}, 1), (std::vector<std::int16_t>{-3}));
  EXPECT_EQ(AverageColumn<std::int32_t>({-2147483647 - 1, -2147483647 - 1, 5}, 1),
            (std::vector<std::int32_t>{-1431655764}));
  EXPECT_EQ(AverageColumn<U64>({1, 2}, 1), (std::vector<U64>{1}));
  EXPECT_EQ(AverageColumn<std::int64_t>({-1, -2}, 1), (std::vector<std::int64_t>{-1}));
  EXPECT_EQ(AverageColumn<U64>({16777217, 16777217}, 1), (std::vector<U64>{16777216}));
  // The single-precision mean of samples at the top of the type reaches
  // 2^64: it saturates instead of converting out of range.
  const U64 top = std::numeric_limits<U64>::max();
  EXPECT_EQ(AverageColumn<U64>({top, top, top}, 1), (std::vector<U64>{top}));
  TestImage all_top(TYP_UINT64, 5, 7, 2), one_top(TYP_UINT64, 2, 3, 2);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 2; ++c) Set<U64>(all_top.img(), y, x, c, top);
  ASSERT_EQ(DownscaleImageByArea<U64>(&one_top.img(), &all_top.img()), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 2; ++c) EXPECT_EQ(Get<U64>(one_top.img(), y, x, c), top);
  // A column of 70,000 rows (beyond any 32-bit group arithmetic) reduced to
  // one row is the exact mean, halves upwards.
  std::vector<std::uint16_t> tall(70000);
  std::uint64_t sum = 0;
  for (std::size_t y = 0; y < tall.size(); ++y) {
    tall[y] = static_cast<std::uint16_t>(65535 - (y * 7919) % 4099);
    sum += tall[y];
  }
  EXPECT_EQ(AverageColumn<std::uint16_t>(tall, 1)[0], (sum + 35000) / 70000);
}

TEST(AverageTileRows, Refusals) {
  TestImage src(TYP_INT32, 3, 5, 2), dst(TYP_INT32, 3, 2, 2), one(TYP_INT32, 3, 2, 1);
  TestImage narrow(TYP_INT32, 2, 2, 2), empty(TYP_INT32, 3, 0, 2), other(TYP_UINT32, 3, 2, 2);
  const auto before = dst.Bytes();
  EXPECT_EQ(AverageTileRows<std::int32_t>(&one.img(), &src.img()), -1);
  EXPECT_EQ(AverageTileRows<std::int32_t>(&other.img(), &src.img()), -1);
  EXPECT_EQ(AverageTileRows<std::int32_t>(&narrow.img(), &src.img()), -1);
  EXPECT_EQ(AverageTileRows<std::int32_t>(&src.img(), &dst.img()), -1);  // taller
  EXPECT_EQ(AverageTileRows<std::int32_t>(&empty.img(), &src.img()), 0);
  TestImage empty_one(TYP_INT32, 3, 0, 1);
  EXPECT_EQ(AverageTileRows<std::int32_t>(&empty_one.img(), &src.img()), -1);
  PixImg no_pixels = dst.img();
  no_pixels.p_zero_line = nullptr;
  EXPECT_EQ(AverageTileRows<std::int32_t>(&no_pixels, &src.img()), -4);
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_TRUE(empty.CanariesIntact());
}

TEST(DownscaleImageByArea, Refusals) {
  TestImage src(TYP_INT16, 8, 6, 2), dst(TYP_INT16, 4, 3, 2), wide(TYP_INT16, 9, 3, 2);
  TestImage tall(TYP_INT16, 4, 7, 2), other(TYP_UINT16, 4, 3, 2), one(TYP_INT16, 4, 3, 1);
  const auto before = dst.Bytes();
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(nullptr, &src.img()), -1);
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(&dst.img(), nullptr), -1);
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(&wide.img(), &src.img()), -1);
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(&tall.img(), &src.img()), -1);
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(&other.img(), &src.img()), -1);
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(&one.img(), &src.img()), -1);
  EXPECT_EQ(DownscaleImageByArea<std::uint16_t>(&dst.img(), &src.img()), -1);  // not T's type
  EXPECT_EQ(DownscaleRowsByArea<std::int16_t>(&dst.img(), &src.img()), -1);   // widths differ
  EXPECT_EQ(DownscaleColumnsByArea<std::int16_t>(&dst.img(), &src.img()), -1);  // heights differ
  EXPECT_EQ(dst.Bytes(), before);
  TestImage empty(TYP_INT16, 0, 3, 2);
  EXPECT_EQ(DownscaleImageByArea<std::int16_t>(&empty.img(), &src.img()), 0);
  EXPECT_TRUE(empty.CanariesIntact());
}

TEST(ScaleImageWithQuality, Gate) {
  std::mt19937 rng(42);
  TestImage bits(TYP_UINT1, 13, 5, 1), bits_copy(TYP_UINT1, 13, 5, 1), bits_small(TYP_UINT1, 12, 5, 1);
  bits.FillRandom(rng);
  EXPECT_EQ(ScaleImageWithQuality(&bits_copy.img(), &bits.img(), 7), 0);  // quality not read
  EXPECT_TRUE(SameSamples(bits_copy.img(), bits.img()));
  EXPECT_TRUE(bits_copy.CanariesIntact());
  EXPECT_EQ(ScaleImageWithQuality(&bits_small.img(), &bits.img(), QO_PIXEL), -3);

  for (int type : piximg_test::kAllTypes) {
    if (type == TYP_UINT1) continue;
    SCOPED_TRACE(type);
    TestImage src(type, 6, 4, 2), same(type, 6, 4, 2), big(type, 7, 4, 2), tiny(type, 3, 2, 2);
    src.FillRandom(rng);
    for (int q : {QO_PIXEL, QO_SUBPIXEL}) {
      EXPECT_EQ(ScaleImageWithQuality(&same.img(), &src.img(), q), 0);
      EXPECT_TRUE(SameSamples(same.img(), src.img()));
    }
    const auto before = same.Bytes();
    EXPECT_EQ(ScaleImageWithQuality(&same.img(), &src.img(), 2), -3);
    EXPECT_EQ(ScaleImageWithQuality(&big.img(), &src.img(), QO_PIXEL), 0);
    EXPECT_EQ(ScaleImageWithQuality(&big.img(), &src.img(), QO_SUBPIXEL),
              type == TYP_REAL16 ? -3 : 0);
    EXPECT_EQ(ScaleImageWithQuality(&tiny.img(), &src.img(), QO_PIXEL),
              type == TYP_REAL16 ? -3 : 0);
    EXPECT_EQ(same.Bytes(), before);
  }

  TestImage u8(TYP_UINT8, 5, 5, 1), i8(TYP_INT8, 4, 4, 1), rgb(TYP_UINT8, 4, 4, 3);
  TestImage no_rows(TYP_UINT8, 5, 0, 1), no_columns(TYP_UINT8, 0, 4, 1);
  PixImg unset = u8.img();
  unset.scalar_type = -1;
  PixImg beyond = u8.img();
  beyond.scalar_type = 12;
  const auto before = u8.Bytes();
  EXPECT_EQ(ScaleImageWithQuality(nullptr, &i8.img(), QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&u8.img(), nullptr, QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&unset, &i8.img(), QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&beyond, &i8.img(), QO_PIXEL), -3);
  EXPECT_EQ(ScaleImageWithQuality(&u8.img(), &i8.img(), QO_PIXEL), -1);   // types differ
  EXPECT_EQ(ScaleImageWithQuality(&u8.img(), &rgb.img(), QO_PIXEL), -1);  // channels differ
  EXPECT_EQ(ScaleImageWithQuality(&u8.img(), &no_columns.img(), QO_PIXEL), -1);
  EXPECT_EQ(ScaleImageWithQuality(&no_rows.img(), &rgb.img(), QO_PIXEL), -1);
  EXPECT_EQ(u8.Bytes(), before);
  TestImage i8_small(TYP_INT8, 4, 0, 1);
  EXPECT_EQ(ScaleImageWithQuality(&i8_small.img(), &i8.img(), QO_PIXEL), 0);
}

}  // namespace
