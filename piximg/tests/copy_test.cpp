// Whole-image copy, channel copy and rectangle copy, against naive loops over
// the samples, with every byte outside the images watched by canaries.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg::ImageGuard;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

struct Placement {
  Layout layout;
  int misalign;
};
// Solid rows (also at an odd address), gaps between rows, upward rows, odd
// row starts.
constexpr Placement kPlacements[] = {{Layout::kTight, 0},    {Layout::kTight, 1},
                                     {Layout::kPadded, 0},   {Layout::kPadded, 3},
                                     {Layout::kBottomUp, 0}, {Layout::kBottomUp, 1}};

std::string Describe(const Placement& p) {
  return std::string(LayoutName(p.layout)) + "+" + std::to_string(p.misalign);
}

// All samples of an image in row-major order.
std::vector<std::uint64_t> Samples(const PixImg& img) {
  std::vector<std::uint64_t> out;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) out.push_back(GetSample(img, y, x, c));
  return out;
}

// ---- Copy ----------------------------------------------------------------

TEST(Copy, EveryTypeAndLayoutCopiesSamplesOnly) {
  std::mt19937 rng(11);
  for (int type : piximg_test::kAllTypes) {
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE("type " + std::to_string(type) + " " + Describe(p));
      TestImage src(type, 13, 4, 3, p.layout, p.misalign);
      TestImage dst(type, 13, 4, 3, Layout::kPadded, 2);
      src.FillRandom(rng);
      dst.FillRandom(rng);
      int rc = -9;
      switch (type) {
        case TYP_UINT1: rc = piximg::Copy<uint1_t>(dst.img(), src.img()); break;
        case TYP_UINT8: rc = piximg::Copy<std::uint8_t>(dst.img(), src.img()); break;
        case TYP_UINT16: rc = piximg::Copy<std::uint16_t>(dst.img(), src.img()); break;
        case TYP_UINT32: rc = piximg::Copy<std::uint32_t>(dst.img(), src.img()); break;
        case TYP_UINT64: rc = piximg::Copy<std::uint64_t>(dst.img(), src.img()); break;
        case TYP_INT8: rc = piximg::Copy<std::int8_t>(dst.img(), src.img()); break;
        case TYP_INT16: rc = piximg::Copy<std::int16_t>(dst.img(), src.img()); break;
        case TYP_INT32: rc = piximg::Copy<std::int32_t>(dst.img(), src.img()); break;
        case TYP_INT64: rc = piximg::Copy<std::int64_t>(dst.img(), src.img()); break;
        case TYP_REAL16: rc = piximg::Copy<real16_t>(dst.img(), src.img()); break;
        case TYP_REAL32: rc = piximg::Copy<real32_t>(dst.img(), src.img()); break;
        case TYP_REAL64: rc = piximg::Copy<real64_t>(dst.img(), src.img()); break;
      }
      ASSERT_EQ(rc, 0);
      EXPECT_TRUE(SameSamples(dst.img(), src.img()));
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

TEST(Copy, OneBitRowKeepsPaddingBitsOfTheLastByte) {
  TestImage src(TYP_UINT1, 11, 2, 1), dst(TYP_UINT1, 11, 2, 1);
  for (int y = 0; y < 2; ++y) {
    RowPtr(src.img(), y)[0] = 0x5A;
    RowPtr(src.img(), y)[1] = 0xFF;  // padding bits set in the source
    RowPtr(dst.img(), y)[0] = 0x00;
    RowPtr(dst.img(), y)[1] = 0x00;
  }
  ASSERT_EQ(piximg::Copy<uint1_t>(dst.img(), src.img()), 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(RowPtr(dst.img(), y)[0], 0x5A);
    EXPECT_EQ(RowPtr(dst.img(), y)[1], 0xE0);  // top 3 bits taken, low 5 kept
  }
}

TEST(Copy, SelfIsANoOpAndOverlapsAreRefused) {
  std::mt19937 rng(12);
  TestImage img(TYP_UINT8, 20, 6, 1);
  img.FillRandom(rng);
  const auto before = img.Bytes();
  EXPECT_EQ(piximg::Copy<std::uint8_t>(img.img(), img.img()), 0);
  EXPECT_EQ(img.Bytes(), before);

  PixImg left{}, shifted{}, right{};
  ASSERT_EQ(piximg::GetRegion(left, img.img(), 0, 0, 8, 6), 0);
  ASSERT_EQ(piximg::GetRegion(shifted, img.img(), 1, 0, 8, 6), 0);
  ASSERT_EQ(piximg::GetRegion(right, img.img(), 10, 0, 8, 6), 0);
  EXPECT_EQ(piximg::Copy<std::uint8_t>(shifted, left), -1);
  EXPECT_EQ(img.Bytes(), before);

  // Side by side regions of one image share rows but no byte.
  ASSERT_EQ(piximg::Copy<std::uint8_t>(right, left), 0);
  EXPECT_TRUE(SameSamples(right, left));
}

TEST(Copy, RefusesOtherFormats) {
  TestImage r32a(TYP_REAL32, 4, 3, 1), r32b(TYP_REAL32, 4, 3, 1);
  EXPECT_EQ(piximg::Copy<std::uint8_t>(r32a.img(), r32b.img()), -1);
  TestImage one(TYP_UINT8, 4, 3, 1), three(TYP_UINT8, 4, 3, 3);
  const auto before = one.Bytes();
  EXPECT_EQ(piximg::Copy<std::uint8_t>(one.img(), three.img()), -1);
  EXPECT_EQ(one.Bytes(), before);
}

// ---- CopyChannels -------------------------------------------------------

struct ChannelCase {
  const char* what;
  int dst_channels;
  int src_channels;
  std::vector<std::size_t> dst_list;
  std::vector<std::size_t> src_list;
};

const ChannelCase kChannelCases[] = {
    {"drop the fourth channel", 3, 4, {0, 1, 2}, {0, 1, 2}},
    {"take channel 0 of two", 1, 2, {0}, {0}},
    {"take channel 1 of two", 1, 2, {0}, {1}},
    {"take channel 0 of three", 1, 3, {0}, {0}},
    {"take channel 2 of three", 1, 3, {0}, {2}},
    {"put into channel 0 of two", 2, 1, {0}, {0}},
    {"put into channel 1 of two", 2, 1, {1}, {0}},
    {"put into channel 1 of three", 3, 1, {1}, {0}},
    {"put into channel 2 of three", 3, 1, {2}, {0}},
    {"reverse three channels", 3, 3, {2, 1, 0}, {0, 1, 2}},
    {"four to three, other order", 3, 4, {0, 1, 2}, {2, 1, 0}},
    {"four to three, GBRX order", 3, 4, {0, 1, 2}, {2, 0, 1}},
    {"four to three, the fourth kept", 3, 4, {0, 1, 2}, {3, 3, 0}},
    {"later index wins on a repeated target", 1, 3, {0, 0}, {0, 2}},
    {"one channel to all four", 4, 1, {0, 1, 2, 3}, {0, 0, 0, 0}},
    {"one of one", 1, 1, {0}, {0}},
};

// dst after the call: its old samples with the listed channels replaced.
std::vector<std::uint64_t> ExpectedChannels(const PixImg& dst, const PixImg& src,
                                            const ChannelCase& c) {
  std::vector<std::uint64_t> out = Samples(dst);
  std::size_t i = 0;
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x, i += dst.channels)
      for (std::size_t k = 0; k < c.dst_list.size(); ++k)
        out[i + c.dst_list[k]] = GetSample(src, y, x, static_cast<int>(c.src_list[k]));
  return out;
}

template <typename T>
void CheckChannelCases(int type) {
  std::mt19937 rng(21);
  for (const ChannelCase& c : kChannelCases) {
    for (const Placement& p : kPlacements) {
      for (int width : {1, 15, 16, 17, 40}) {
        for (int height : {1, 3}) {
          SCOPED_TRACE(std::string(c.what) + " " + Describe(p) + " " + std::to_string(width) +
                       "x" + std::to_string(height));
          TestImage src(type, width, height, c.src_channels, p.layout, p.misalign);
          // The destination's layout mirrors the source's, so that both are
          // solid together (one long row) as often as not.
          TestImage dst(type, width, height, c.dst_channels, p.layout, 2 * p.misalign);
          src.FillRandom(rng);
          dst.FillRandom(rng);
          const auto expected = ExpectedChannels(dst.img(), src.img(), c);
          ASSERT_EQ(piximg::CopyChannels<T>(dst.img(), src.img(), c.dst_list.data(),
                                            c.src_list.data(), c.dst_list.size()),
                    0);
          EXPECT_EQ(Samples(dst.img()), expected);
          EXPECT_TRUE(dst.CanariesIntact());
        }
      }
    }
  }
}

TEST(CopyChannels, Bytes) { CheckChannelCases<std::uint8_t>(TYP_UINT8); }
TEST(CopyChannels, Reals) { CheckChannelCases<real32_t>(TYP_REAL32); }

TEST(CopyChannels, ReversesChannelsInPlace) {
  std::mt19937 rng(22);
  for (int type : {TYP_UINT8, TYP_REAL32}) {
    TestImage img(type, 37, 3, 3);
    img.FillRandom(rng);
    const auto before = Samples(img.img());
    const std::size_t to[] = {2, 1, 0}, from[] = {0, 1, 2};
    const int rc = type == TYP_UINT8 ? piximg::CopyChannels<std::uint8_t>(img.img(), img.img(), to, from, 3)
                                     : piximg::CopyChannels<real32_t>(img.img(), img.img(), to, from, 3);
    ASSERT_EQ(rc, 0);
    const auto after = Samples(img.img());
    for (std::size_t i = 0; i < after.size(); i += 3) {
      EXPECT_EQ(after[i], before[i + 2]);
      EXPECT_EQ(after[i + 1], before[i + 1]);
      EXPECT_EQ(after[i + 2], before[i]);
    }
    EXPECT_TRUE(img.CanariesIntact());
  }
}

TEST(CopyChannels, RefusedCallsWriteNothing) {
  std::mt19937 rng(23);
  TestImage dst(TYP_UINT8, 20, 4, 3), src(TYP_UINT8, 20, 4, 4), other_size(TYP_UINT8, 21, 4, 4);
  TestImage reals(TYP_REAL32, 20, 4, 4);
  dst.FillRandom(rng);
  src.FillRandom(rng);
  const auto before = dst.Bytes();
  const std::size_t list[] = {0, 1, 2}, too_high_dst[] = {0, 3}, too_high_src[] = {4, 0};
  PixImg unallocated = src.img();
  unallocated.p_zero_line = nullptr;
  struct Refusal {
    const char* what;
    int rc;
  };
  const Refusal refusals[] = {
      {"count 0", piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), list, list, 0)},
      {"no dst list", piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), nullptr, list, 3)},
      {"no src list", piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), list, nullptr, 3)},
      {"dst index = channels",
       piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), too_high_dst, list, 2)},
      {"src index = channels",
       piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), list, too_high_src, 2)},
      {"other size", piximg::CopyChannels<std::uint8_t>(dst.img(), other_size.img(), list, list, 3)},
      {"other type", piximg::CopyChannels<std::uint8_t>(dst.img(), reals.img(), list, list, 3)},
      {"type is not T", piximg::CopyChannels<real32_t>(dst.img(), src.img(), list, list, 3)},
      {"unallocated source",
       piximg::CopyChannels<std::uint8_t>(dst.img(), unallocated, list, list, 3)},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.rc, -1) << r.what;
  EXPECT_EQ(dst.Bytes(), before);

  // A partial overlap: one region and the same region one pixel further on.
  PixImg a{}, b{};
  ASSERT_EQ(piximg::GetRegion(a, dst.img(), 0, 0, 16, 4), 0);
  ASSERT_EQ(piximg::GetRegion(b, dst.img(), 1, 0, 16, 4), 0);
  EXPECT_EQ(piximg::CopyChannels<std::uint8_t>(b, a, list, list, 3), -1);
  EXPECT_EQ(dst.Bytes(), before);
}

TEST(CopyChannels, EmptyImagesSucceed) {
  TestImage dst(TYP_UINT8, 0, 3, 3), src(TYP_UINT8, 0, 3, 4);
  const std::size_t list[] = {0, 1, 2};
  EXPECT_EQ(piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), list, list, 3), 0);
  EXPECT_TRUE(dst.CanariesIntact());
}

// ---- CopyFragment -------------------------------------------------------

template <typename T>
int Fragment(PixImg& dst, const PixImg& src, int dx, int dy, int sx, int sy, int w, int h) {
  return piximg::CopyFragment<T>(dst, src, dx, dy, sx, sy, w, h);
}

TEST(CopyFragment, RectanglesMatchTheNaiveCopy) {
  struct Rect {
    int dx, dy, sx, sy, w, h;
  };
  const Rect rects[] = {{0, 0, 0, 0, 23, 9},  {5, 2, 0, 0, 18, 7}, {0, 0, 4, 1, 19, 8},
                        {22, 8, 0, 0, 1, 1},  {3, 4, 17, 2, 6, 5}, {0, 8, 0, 0, 23, 1}};
  std::mt19937 rng(31);
  for (int type : {TYP_UINT8, TYP_INT32, TYP_REAL32}) {
    for (int channels : {1, 3}) {
      for (const Placement& p : kPlacements) {
        for (const Rect& r : rects) {
          SCOPED_TRACE("type " + std::to_string(type) + "x" + std::to_string(channels) + " " +
                       Describe(p) + " rect at " + std::to_string(r.dx) + "," +
                       std::to_string(r.dy));
          TestImage src(type, 23, 9, channels, p.layout, p.misalign);
          TestImage dst(type, 23, 9, channels, Layout::kBottomUp, 1);
          src.FillRandom(rng);
          dst.FillRandom(rng);
          std::vector<std::uint64_t> expected = Samples(dst.img());
          for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
              for (int c = 0; c < channels; ++c)
                expected[((r.dy + y) * 23 + r.dx + x) * channels + c] =
                    GetSample(src.img(), r.sy + y, r.sx + x, c);
          const int rc =
              type == TYP_UINT8
                  ? Fragment<std::uint8_t>(dst.img(), src.img(), r.dx, r.dy, r.sx, r.sy, r.w, r.h)
              : type == TYP_INT32
                  ? Fragment<std::int32_t>(dst.img(), src.img(), r.dx, r.dy, r.sx, r.sy, r.w, r.h)
                  : Fragment<real32_t>(dst.img(), src.img(), r.dx, r.dy, r.sx, r.sy, r.w, r.h);
          ASSERT_EQ(rc, 0);
          EXPECT_EQ(Samples(dst.img()), expected);
          EXPECT_TRUE(dst.CanariesIntact());
        }
      }
    }
  }
}

TEST(CopyFragment, DisjointRectanglesOfOneImage) {
  std::mt19937 rng(32);
  TestImage img(TYP_UINT8, 30, 10, 2);
  img.FillRandom(rng);
  const auto before = Samples(img.img());
  // Rows shared, columns apart: the two rectangles are disjoint.
  ASSERT_EQ(Fragment<std::uint8_t>(img.img(), img.img(), 20, 3, 2, 1, 9, 6), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x)
      for (int c = 0; c < 2; ++c) {
        const bool inside = x >= 20 && x < 29 && y >= 3 && y < 9;
        const std::uint64_t want =
            inside ? before[((y - 2) * 30 + (x - 18)) * 2 + c] : before[(y * 30 + x) * 2 + c];
        ASSERT_EQ(GetSample(img.img(), y, x, c), want) << y << "," << x << "," << c;
      }
}

TEST(CopyFragment, RefusedCallsWriteNothing) {
  std::mt19937 rng(33);
  TestImage dst(TYP_UINT8, 12, 8, 1), src(TYP_UINT8, 10, 6, 1), three(TYP_UINT8, 10, 6, 3);
  TestImage reals(TYP_REAL32, 10, 6, 1);
  dst.FillRandom(rng);
  src.FillRandom(rng);
  const auto before = dst.Bytes();
  PixImg& d = dst.img();
  const PixImg& s = src.img();
  EXPECT_EQ(Fragment<std::uint8_t>(d, s, 2, 2, 0, 0, 10, 6), 0) << "right edge reached";
  const auto after_edge = dst.Bytes();
  struct Refusal {
    const char* what;
    int rc;
  };
  const Refusal refusals[] = {
      {"width 0", Fragment<std::uint8_t>(d, s, 0, 0, 0, 0, 0, 3)},
      {"height 0", Fragment<std::uint8_t>(d, s, 0, 0, 0, 0, 3, 0)},
      {"negative width", Fragment<std::uint8_t>(d, s, 5, 0, 5, 0, -2, 3)},
      {"one past dst's right edge", Fragment<std::uint8_t>(d, s, 3, 2, 0, 0, 10, 6)},
      {"one past src's bottom", Fragment<std::uint8_t>(d, s, 0, 0, 0, 1, 10, 6)},
      {"negative dst_x", Fragment<std::uint8_t>(d, s, -1, 0, 0, 0, 2, 2)},
      {"negative src_y", Fragment<std::uint8_t>(d, s, 0, 0, 0, -1, 2, 2)},
      {"width wraps 32 bits", Fragment<std::uint8_t>(d, s, 5, 0, 5, 0, INT_MAX, 1)},
      {"other channels", Fragment<std::uint8_t>(d, three.img(), 0, 0, 0, 0, 2, 2)},
      {"other type", Fragment<std::uint8_t>(d, reals.img(), 0, 0, 0, 0, 2, 2)},
      {"type is not T", Fragment<real32_t>(d, s, 0, 0, 0, 0, 2, 2)},
      {"the same rectangle", Fragment<std::uint8_t>(d, d, 1, 1, 1, 1, 4, 4)},
      {"overlapping rectangles", Fragment<std::uint8_t>(d, d, 2, 1, 1, 1, 4, 4)},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.rc, -1) << r.what;
  EXPECT_EQ(dst.Bytes(), after_edge);
  EXPECT_NE(after_edge, before);
}

}  // namespace
