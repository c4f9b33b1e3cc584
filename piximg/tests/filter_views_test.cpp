// The unchecked views the filters cut their passes from, the border index
// rules (against the plain modular definitions, over a wide range of indices
// and lengths) and the source with margins for every sample width.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>

#include "piximg/border_index.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg::ImageGuard;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::TestImage;

TEST(MakeRegionView, OffsetsFlipsAndTheAllocationBlock) {
  ImageGuard img;
  PixImg proto{TYP_UINT8, 7, 10, 3, 0, 0, nullptr, nullptr};
  ASSERT_EQ(piximg::ClonePrototype(img.get(), proto), 0);
  PixImg v{};
  ASSERT_EQ(MakeRegionView(v, img.get(), -2, 1, 4, 3, false), 0);
  EXPECT_EQ(v.p_zero_line, RowPtr(img.get(), 1) - 6) << "two three-byte pixels before the row";
  EXPECT_EQ(v.allocation, img->allocation);
  EXPECT_EQ(v.is_owner, 0);
  EXPECT_EQ(v.stride, img->stride);
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.height, 3);

  // Flipped: row 0 is the rectangle's last row.
  ASSERT_EQ(MakeRegionView(v, img.get(), 1, 2, 3, 4, true), 0);
  EXPECT_EQ(v.p_zero_line, RowPtr(img.get(), 5) + 3);
  EXPECT_EQ(v.stride, -img->stride);
  // Flipped with no rows: negated stride, still at row y.
  ASSERT_EQ(MakeRegionView(v, img.get(), 0, 4, 3, 0, true), 0);
  EXPECT_EQ(v.p_zero_line, RowPtr(img.get(), 4));
  EXPECT_EQ(v.stride, -img->stride);
  // A flipped view of a bottom-up view runs top-down in memory again.
  PixImg up{}, down{};
  ASSERT_EQ(MakeRegionView(up, img.get(), 0, 0, 7, 10, true), 0);
  ASSERT_EQ(MakeRegionView(down, up, 0, 0, 7, 10, true), 0);
  EXPECT_EQ(down.p_zero_line, img->p_zero_line);
  EXPECT_EQ(down.stride, img->stride);

  // One-bit samples: column 3 still starts at byte 0; column 9 at byte 1.
  PixImg bits{TYP_UINT1, 20, 2, 1, 4, 0, img->p_zero_line, nullptr};
  ASSERT_EQ(MakeRegionView(v, bits, 3, 0, 5, 1, false), 0);
  EXPECT_EQ(v.p_zero_line, img->p_zero_line);
  ASSERT_EQ(MakeRegionView(v, bits, 9, 1, 5, 1, false), 0);
  EXPECT_EQ(v.p_zero_line, img->p_zero_line + 4 + 1);
  ASSERT_EQ(MakeRegionView(v, bits, -1, 0, 5, 1, false), 0);
  EXPECT_EQ(v.p_zero_line, img->p_zero_line - 1) << "rounds toward minus infinity";
}

TEST(UnfoldChannelsView, WidthTimesChannels) {
  std::uint16_t pixels[60] = {};
  PixImg img{TYP_UINT16, 2, 10, 3, 0, 0, reinterpret_cast<std::uint8_t*>(pixels), nullptr};
  PixImg v{};
  ASSERT_EQ(UnfoldChannelsView(v, img), 0);
  EXPECT_EQ(v.width, 30);
  EXPECT_EQ(v.channels, 1);
  EXPECT_EQ(v.stride, 60) << "a zero stride becomes the packed row";
  EXPECT_EQ(v.allocation, nullptr);
}

TEST(MakeRowStepView, RowsOfOneChannel) {
  TestImage img(TYP_INT16, 5, 10, 1, Layout::kBottomUp);
  const std::int32_t s = img.img().stride;
  ASSERT_LT(s, 0);
  struct Case {
    int first, step, end, height;
  } cases[] = {{1, 3, -1, 3}, {0, 3, -1, 4}, {2, 2, 7, 3}, {0, 1, 10, 10},
               {4, 1, 4, 0},  {5, 2, 3, 0}, {0, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.step << "," << c.end);
    PixImg v{};
    ASSERT_EQ(MakeRowStepView(v, img.img(), c.first, c.step, c.end), 0);
    EXPECT_EQ(v.height, c.height);
    if (c.height == 0) continue;
    EXPECT_EQ(v.stride, c.step * s) << "the row order of the source is kept";
    for (int r = 0; r < c.height; ++r)
      EXPECT_EQ(RowPtr(v, r), RowPtr(img.img(), c.first + r * c.step));
    EXPECT_EQ(v.width, 5);
    EXPECT_EQ(v.allocation, nullptr);
  }
  // A stride product of 0 becomes the packed row size.
  PixImg flat = img.img();
  flat.stride = 0;
  PixImg v{};
  ASSERT_EQ(MakeRowStepView(v, flat, 0, 2, -1), 0);
  EXPECT_EQ(v.stride, 10);
}

// The rules written from their modular definitions in 64-bit arithmetic.
long long Mod(long long a, long long m) { return ((a % m) + m) % m; }
int WrapModel(long long i, long long n) { return static_cast<int>(Mod(i, n)); }
int ReflectModel(long long i, long long n) {
  const long long m = Mod(i, 2 * n);
  return static_cast<int>(m < n ? m : 2 * n - 1 - m);
}

TEST(BorderIndexRules, WorkedRowForFive) {
  const int clamp[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4};
  const int wrap[] = {4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0};
  const int reflect[] = {0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0};
  for (int i = -11; i <= 10; ++i) {
    EXPECT_EQ(ClampBorderIndex(i, 5), clamp[i + 11]) << i;
    EXPECT_EQ(WrapBorderIndex(i, 5), wrap[i + 11]) << i;
    EXPECT_EQ(ReflectBorderIndex(i, 5), reflect[i + 11]) << i;
  }
}

TEST(BorderIndexRules, AgreeWithTheModularDefinitions) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
  for (const int n : {1, 2, 3, 5, 7, 16, 1000, 65537, INT_MAX / 2, INT_MAX}) {
    SCOPED_TRACE(n);
    for (long long i = -3 * static_cast<long long>(n) - 2; i <= 3 * static_cast<long long>(n) + 2;
         i += n > 100 ? n / 7 + 1 : 1) {
      if (i < INT_MIN || i > INT_MAX) continue;
      const int k = static_cast<int>(i);
      EXPECT_EQ(WrapBorderIndex(k, n), WrapModel(k, n)) << k;
      EXPECT_EQ(ReflectBorderIndex(k, n), ReflectModel(k, n)) << k;
      EXPECT_EQ(ClampBorderIndex(k, n), k < 0 ? 0 : (k < n ? k : n - 1)) << k;
    }
    for (const int k : {INT_MIN, INT_MIN + 1, -n, -n - 1, n, 2 * (n / 2), INT_MAX - 1, INT_MAX}) {
      EXPECT_EQ(WrapBorderIndex(k, n), WrapModel(k, n)) << k;
      EXPECT_EQ(ReflectBorderIndex(k, n), ReflectModel(k, n)) << k;
    }
    for (int r = 0; r < 2000; ++r) {
      const int k = any(rng);
      ASSERT_EQ(WrapBorderIndex(k, n), WrapModel(k, n)) << k;
      ASSERT_EQ(ReflectBorderIndex(k, n), ReflectModel(k, n)) << k;
    }
  }
  // The extremes for n = 7, worked by hand: 5 and 1, 1 and 1.
  EXPECT_EQ(WrapBorderIndex(INT_MIN, 7), 5);
  EXPECT_EQ(WrapBorderIndex(INT_MAX, 7), 1);
  EXPECT_EQ(ReflectBorderIndex(INT_MIN, 7), 1);
  EXPECT_EQ(ReflectBorderIndex(INT_MAX, 7), 1);
}

using MarginUnaliaser = int (*)(PixImg&, PixImg&, const PixImg&, int, int, int, int,
                                const PixImg&);

struct SampleWidth {
  int type;
  MarginUnaliaser unalias;
};
const SampleWidth kWidths[] = {{TYP_UINT8, UnaliasSourceWithMargins8},
                               {TYP_INT16, UnaliasSourceWithMargins16},
                               {TYP_REAL32, UnaliasSourceWithMargins32},
                               {TYP_REAL64, UnaliasSourceWithMargins64}};

// Sample (y, x, c) of the image around a view, read through the view.
std::uint64_t Around(const PixImg& view, int y, int x, int c) {
  PixImg at{};
  MakeRegionView(at, view, x, y, 1, 1, false);
  return GetSample(at, 0, 0, c);
}

TEST(UnaliasSourceWithMargins, CopiesTheSameImageWithItsMargins) {
  std::mt19937 rng(41);
  for (const SampleWidth& w : kWidths)
    for (const Layout layout : {Layout::kPadded, Layout::kBottomUp}) {
      SCOPED_TRACE(testing::Message() << w.type << " " << piximg_test::LayoutName(layout));
      TestImage big(w.type, 13, 11, 2, layout);
      big.FillRandom(rng);
      PixImg src{};
      MakeRegionView(src, big.img(), 3, 2, 7, 6, false);
      const int left = 2, right = 3, top = 2, bottom = 1;
      const piximg_test::Samples before(big.img());
      ImageGuard holder;
      PixImg view{};
      ASSERT_EQ(w.unalias(view, holder.get(), src, left, right, top, bottom, src), 0);
      EXPECT_EQ(holder->is_owner, 1);
      EXPECT_GT(holder->stride, 0);
      EXPECT_EQ(holder->width, 12);
      EXPECT_EQ(holder->height, 9);
      EXPECT_EQ(view.is_owner, 0);
      EXPECT_EQ(RowPtr(view, 0), RowPtr(holder.get(), top) +
                                     left * 2 * ByteSizeOfPixType(w.type));
      // Writing the protected image changes neither the view nor its margins.
      for (int y = 0; y < 6; ++y) std::memset(RowPtr(src, y), 0x3C, 7 * 2 * ByteSizeOfPixType(w.type));
      for (int y = -top; y < 6 + bottom; ++y)
        for (int x = -left; x < 7 + right; ++x)
          for (int c = 0; c < 2; ++c)
            ASSERT_EQ(Around(view, y, x, c), before.at(2 + y, 3 + x, c)) << y << "," << x;
    }
}

TEST(UnaliasSourceWithMargins, ZeroMarginsGiveAnExactCopy) {
  std::mt19937 rng(43);
  TestImage img(TYP_UINT8, 9, 4, 3);
  img.FillRandom(rng);
  ImageGuard holder;
  PixImg view{};
  ASSERT_EQ(UnaliasSourceWithMargins8(view, holder.get(), img.img(), 0, 0, 0, 0, img.img()), 0);
  EXPECT_EQ(view.p_zero_line, holder->p_zero_line);
  EXPECT_TRUE(piximg_test::SameSamples(holder.get(), img.img()));
}

TEST(UnaliasSourceWithMargins, DisjointImagesAreOnlyViewed) {
  TestImage big(TYP_REAL32, 10, 10, 1), other(TYP_REAL32, 5, 5, 1);
  PixImg src{};
  MakeRegionView(src, big.img(), 2, 3, 5, 4, false);
  const auto live = piximg_testing::LiveAllocations();
  PixImg holder{}, view{};
  ASSERT_EQ(UnaliasSourceWithMargins32(view, holder, src, 1, 2, 3, 1, other.img()), 0);
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
  EXPECT_EQ(holder.is_owner, 0);
  EXPECT_EQ(holder.p_zero_line, RowPtr(big.img(), 0) + 4);
  EXPECT_EQ(holder.width, 8);
  EXPECT_EQ(holder.height, 8);
  EXPECT_EQ(view.p_zero_line, src.p_zero_line);
  EXPECT_EQ(view.stride, src.stride);
  EXPECT_EQ(piximg::FreeImage(holder), 0);
}

TEST(UnaliasSourceWithMargins, RefusalsLeaveTheOutputs) {
  TestImage img(TYP_UINT16, 8, 8, 1);
  PixImg top{}, shifted{};
  MakeRegionView(top, img.img(), 0, 0, 8, 6, false);
  MakeRegionView(shifted, img.img(), 0, 1, 8, 6, false);
  const PixImg marker{TYP_UINT8, 1, 1, 1, 1, 0, nullptr, nullptr};
  const auto live = piximg_testing::LiveAllocations();
  struct Case {
    const char* shows;
    int left, top;
    const PixImg* protect;
    int code;
  } cases[] = {{"a partial overlap", 1, 1, &shifted, -1},
               {"a negative margin", -1, 0, &top, -1},
               {"a widened size beyond 32 bits", INT_MAX, 0, &top, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    PixImg holder = marker, view = marker;
    EXPECT_EQ(UnaliasSourceWithMargins16(view, holder, top, c.left, 0, c.top, 0, *c.protect),
              c.code);
    EXPECT_EQ(std::memcmp(&holder, &marker, sizeof marker), 0);
    EXPECT_EQ(std::memcmp(&view, &marker, sizeof marker), 0);
  }
  // The copy refused by the allocator: -2, nothing left allocated.
  PixImg holder{}, view{};
  piximg_testing::FailAllocationsAfter(0);
  EXPECT_EQ(UnaliasSourceWithMargins16(view, holder, top, 1, 1, 1, 1, top), -2);
  piximg_testing::FailAllocationsAfter(-1);
  EXPECT_EQ(piximg::FreeImage(holder), 0);
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
}

}  // namespace
