// BinarizeSimpleImage and BinarizeByteImage: every source type against the
// plain rule (below the threshold 0, else 255), both vector paths, in-place
// use, the edge values and the refusals.

#include "piximg/binarize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::Layout;
using piximg_test::Set;
using piximg_test::TestImage;

template <typename T>
void ExpectTwoLevel(const PixImg& dst, const PixImg& src, T t, bool invert) {
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const bool below = Get<T>(src, y, x, 0) < t;
      const std::uint8_t want = below != invert ? 0 : 255;
      ASSERT_EQ(RowPtr(dst, y)[x], want) << "(" << y << ", " << x << ")";
    }
}

template <typename T>
void CheckType(std::mt19937& rng) {
  SCOPED_TRACE(testing::Message() << "type " << kPixTypeOf<T>);
  TestImage src(kPixTypeOf<T>, 67, 9, 1, Layout::kBottomUp);
  src.FillRandom(rng);
  // Thresholds drawn from the image itself, so that equality is exercised.
  for (int k = 0; k < 4; ++k) {
    T t = Get<T>(src.img(), k, 3 * k + 1, 0);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(t)) t = T(0);
    }
    for (const bool invert : {false, true}) {
      TestImage dst(TYP_UINT8, 67, 9, 1);
      ASSERT_EQ(BinarizeSimpleImage(&dst.img(), &src.img(), &t, invert), 0);
      ExpectTwoLevel<T>(dst.img(), src.img(), t, invert);
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

TEST(BinarizeSimpleImage, EveryTypeFollowsThePlainRule) {
  std::mt19937 rng(12);
  ForBothVectorPaths([&] {
    CheckType<std::uint8_t>(rng);
    CheckType<std::uint16_t>(rng);
    CheckType<std::uint32_t>(rng);
    CheckType<std::uint64_t>(rng);
    CheckType<std::int8_t>(rng);
    CheckType<std::int16_t>(rng);
    CheckType<std::int32_t>(rng);
    CheckType<std::int64_t>(rng);
    CheckType<real32_t>(rng);
    CheckType<real64_t>(rng);
  });
}

TEST(BinarizeSimpleImage, ByteRowsOfEveryLengthOnBothPaths) {
  std::mt19937 rng(1);
  ForBothVectorPaths([&] {
    for (int width = 1; width <= 70; ++width) {
      TestImage src(TYP_UINT8, width, 3, 1, Layout::kPadded, width % 3);
      TestImage dst(TYP_UINT8, width, 3, 1, Layout::kPadded, 1);
      src.FillRandom(rng);
      const std::uint8_t t = static_cast<std::uint8_t>(rng());
      ASSERT_EQ(BinarizeSimpleImage(&dst.img(), &src.img(), &t, width % 2 == 0), 0);
      ExpectTwoLevel<std::uint8_t>(dst.img(), src.img(), t, width % 2 == 0);
      ASSERT_TRUE(dst.CanariesIntact()) << "width " << width;
    }
  });
}

TEST(BinarizeSimpleImage, EdgeValues) {
  TestImage bytes(TYP_UINT8, 256, 1, 1), out(TYP_UINT8, 256, 1, 1);
  for (int v = 0; v < 256; ++v) RowPtr(bytes.img(), 0)[v] = static_cast<std::uint8_t>(v);
  {
    SCOPED_TRACE("threshold 0: every sample is at or above it");
    const std::uint8_t t = 0;
    ASSERT_EQ(BinarizeSimpleImage(&out.img(), &bytes.img(), &t, false), 0);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(RowPtr(out.img(), 0)[v], 255);
    ASSERT_EQ(BinarizeSimpleImage(&out.img(), &bytes.img(), &t, true), 0);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(RowPtr(out.img(), 0)[v], 0);
  }
  {
    SCOPED_TRACE("threshold 255: only 255 stays 255");
    const std::uint8_t t = 255;
    ASSERT_EQ(BinarizeSimpleImage(&out.img(), &bytes.img(), &t, false), 0);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(RowPtr(out.img(), 0)[v], v == 255 ? 255 : 0);
  }
  {
    SCOPED_TRACE("uint32 compares unsigned");
    TestImage src(TYP_UINT32, 2, 1, 1), dst(TYP_UINT8, 2, 1, 1);
    Set<std::uint32_t>(src.img(), 0, 0, 0, 0x80000001u);
    Set<std::uint32_t>(src.img(), 0, 1, 0, 5u);
    const std::uint32_t t = 0x80000000u;
    ASSERT_EQ(BinarizeSimpleImage(&dst.img(), &src.img(), &t, false), 0);
    EXPECT_EQ(RowPtr(dst.img(), 0)[0], 255);
    EXPECT_EQ(RowPtr(dst.img(), 0)[1], 0);
  }
  {
    SCOPED_TRACE("int32 compares signed");
    TestImage src(TYP_INT32, 1, 1, 1), dst(TYP_UINT8, 1, 1, 1);
    Set<std::int32_t>(src.img(), 0, 0, 0, -5);
    const std::int32_t t = 0;
    ASSERT_EQ(BinarizeSimpleImage(&dst.img(), &src.img(), &t, false), 0);
    EXPECT_EQ(RowPtr(dst.img(), 0)[0], 0);
  }
  {
    SCOPED_TRACE("NaN is not below the threshold");
    TestImage src(TYP_REAL32, 9, 1, 1), dst(TYP_UINT8, 9, 1, 1);
    for (int x = 0; x < 9; ++x) Set<float>(src.img(), 0, x, 0, std::nanf(""));
    const float t = 1;
    ASSERT_EQ(BinarizeSimpleImage(&dst.img(), &src.img(), &t, false), 0);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(RowPtr(dst.img(), 0)[x], 255);
  }
}

TEST(BinarizeSimpleImage, InPlaceEqualsSeparateDestination) {
  std::mt19937 rng(30);
  ForBothVectorPaths([&] {
    TestImage img(TYP_UINT8, 45, 12, 1), separate(TYP_UINT8, 45, 12, 1);
    img.FillRandom(rng);
    const std::uint8_t t = 100;
    ASSERT_EQ(BinarizeSimpleImage(&separate.img(), &img.img(), &t, true), 0);
    ASSERT_EQ(BinarizeSimpleImage(&img.img(), &img.img(), &t, true), 0);
    EXPECT_TRUE(piximg_test::SameSamples(img.img(), separate.img()));
  });
}

TEST(BinarizeSimpleImage, RefusalsLeaveTheDestination) {
  std::mt19937 rng(31);
  TestImage src(TYP_UINT8, 20, 8, 1), dst(TYP_UINT8, 20, 8, 1), narrow(TYP_UINT8, 19, 8, 1),
      rgb(TYP_UINT8, 20, 8, 3), words(TYP_INT16, 20, 8, 1), half(TYP_REAL16, 20, 8, 1),
      bits(TYP_UINT1, 20, 8, 1), dst16(TYP_UINT16, 20, 8, 1);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  words.FillRandom(rng);
  const std::uint64_t t = 7;
  struct Case {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    int code;
  } cases[] = {
      {"in-place int16 source: the destination is no byte image", &words.img(), &words.img(), -3},
      {"widths differ", &dst.img(), &narrow.img(), -1},
      {"three channels", &rgb.img(), &rgb.img(), -1},
      {"half-precision source", &dst.img(), &half.img(), -3},
      {"one-bit source", &dst.img(), &bits.img(), -3},
      {"uint16 destination", &dst16.img(), &src.img(), -3},
      {"null source", &dst.img(), nullptr, -1},
  };
  const std::vector<std::uint8_t> before = dst.Bytes(), words_before = words.Bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(BinarizeSimpleImage(c.dst, c.src, &t, false), c.code);
  }
  EXPECT_EQ(BinarizeSimpleImage(&dst.img(), &src.img(), nullptr, false), -1);
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_EQ(words.Bytes(), words_before);

  // A view one row further down in the same memory overlaps only in part.
  PixImg lower = src.img(), upper = src.img();
  lower.p_zero_line += src.img().stride;
  lower.height -= 1;
  upper.height -= 1;
  const std::vector<std::uint8_t> src_before = src.Bytes();
  EXPECT_EQ(BinarizeSimpleImage(&upper, &lower, &t, false), -1);
  EXPECT_EQ(BinarizeByteImage(&upper, &lower, 7, false), -1);
  EXPECT_EQ(src.Bytes(), src_before);
}

TEST(BinarizeByteImage, ReadsAnyByteSourceAsBytes) {
  // An int8 source is read as bytes: -1 (0xFF) is at or above 0x80.
  TestImage src(TYP_INT8, 2, 1, 1), dst(TYP_UINT8, 2, 1, 1);
  Set<std::int8_t>(src.img(), 0, 0, 0, -1);
  Set<std::int8_t>(src.img(), 0, 1, 0, 5);
  ASSERT_EQ(BinarizeByteImage(&dst.img(), &src.img(), 0x80, false), 0);
  EXPECT_EQ(RowPtr(dst.img(), 0)[0], 255);
  EXPECT_EQ(RowPtr(dst.img(), 0)[1], 0);
}

}  // namespace
