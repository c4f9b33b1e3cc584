// RotateBy90: every sample type, channel count and layout against the turn
// written from its definition, on both vector paths; counts outside 0..3;
// turning onto itself; the memory relations accepted and refused; round
// trips; and OpenCV's cv::rotate as an outside oracle.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "piximg/record.h"
#include "piximg/rotate.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::GetSample;
using piximg_test::InvertSpareBits;
using piximg_test::kAllTypes;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::MatOf;
using piximg_test::SameSamples;
using piximg_test::Samples;
using piximg_test::SharedBuffer;
using piximg_test::TestImage;

int RotateAs(int type, PixImg* dst, const PixImg* src, int times) {
  return piximg_test::WithSampleType(type, [&](auto sample) {
    return piximg::RotateBy90<decltype(sample)>(dst, src, times);
  });
}

// out(r, c) by the definition of a turn by q quarters clockwise.
::testing::AssertionResult IsTurnOf(const PixImg& out, const Samples& in, int q) {
  const int h = in.height, w = in.width;
  const bool odd = q % 2 != 0;
  if (out.height != (odd ? w : h) || out.width != (odd ? h : w))
    return ::testing::AssertionFailure() << "shape";
  for (int r = 0; r < out.height; ++r)
    for (int c = 0; c < out.width; ++c) {
      int sy = r, sx = c;
      if (q == 1) sy = h - 1 - c, sx = r;
      if (q == 2) sy = h - 1 - r, sx = w - 1 - c;
      if (q == 3) sy = c, sx = w - 1 - r;
      for (int ch = 0; ch < in.channels; ++ch)
        if (GetSample(out, r, c, ch) != in.at(sy, sx, ch))
          return ::testing::AssertionFailure() << "sample (" << r << ", " << c << ", " << ch << ")";
    }
  return ::testing::AssertionSuccess();
}

struct Size {
  int width, height;
};

// ---- against the definition ---------------------------------------------------------

TEST(RotateBy90, EveryTypeChannelsAndLayoutMatchDefinition) {
  // 130 x 17 and 17 x 130 reach the 16 x 128 tiles of the byte transpose;
  // 33 x 70 and 70 x 33 every partial word of the one-bit transpose.
  const Size sizes[] = {{0, 3}, {4, 0}, {1, 1}, {5, 1},  {1, 6},  {37, 21},
                        {9, 9}, {130, 17}, {17, 130}, {33, 70}, {70, 33}};
  const Layout layouts[] = {Layout::kTight, Layout::kPadded, Layout::kBottomUp};
  std::mt19937 rng(21);
  ForBothVectorPaths([&] {
    for (int type : kAllTypes)
      for (int channels = 1; channels <= 4; ++channels)
        for (Size s : sizes)
          for (int li = 0; li < 3; ++li)
            for (int q = 0; q < 4; ++q) {
              const Layout src_layout = layouts[li], dst_layout = layouts[(li + 2) % 3];
              SCOPED_TRACE(::testing::Message()
                           << "type " << type << " channels " << channels << " " << s.width << "x"
                           << s.height << " src " << LayoutName(src_layout) << " dst "
                           << LayoutName(dst_layout) << " q " << q);
              TestImage src(type, s.width, s.height, channels, src_layout);
              TestImage dst(type, q % 2 ? s.height : s.width, q % 2 ? s.width : s.height, channels,
                            dst_layout, 1);
              src.FillRandom(rng);
              InvertSpareBits(src.img());  // the destination must keep its own
              dst.FillRandom(rng);
              const Samples in(src.img());
              const auto src_bytes = src.Bytes();
              ASSERT_EQ(RotateAs(type, &dst.img(), &src.img(), q), 0);
              EXPECT_TRUE(IsTurnOf(dst.img(), in, q));
              EXPECT_TRUE(dst.CanariesIntact());
              EXPECT_EQ(src.Bytes(), src_bytes);
            }
  });
}

TEST(RotateBy90, TurnsClockwiseForPositiveCounts) {
  // 1 2 3       turn 1: 4 1     turn 2: 6 5 4     turn 3: 3 6
  // 4 5 6               5 2             3 2 1             2 5
  //                     6 3                               1 4
  struct Case {
    int times;
    int width, height;
    std::vector<std::uint8_t> expected;
  } const cases[] = {
      {1, 2, 3, {4, 1, 5, 2, 6, 3}},
      {2, 3, 2, {6, 5, 4, 3, 2, 1}},
      {3, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  PixImg src{};
  ASSERT_EQ(piximg::WrapSolidBuffer<std::uint8_t>(src, pixels.data(), 3, 2, 1), 0);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(6, 0);
    PixImg dst{};
    ASSERT_EQ(piximg::WrapSolidBuffer<std::uint8_t>(dst, out.data(), c.width, c.height, 1), 0);
    ASSERT_EQ(piximg::RotateBy90<std::uint8_t>(&dst, &src, c.times), 0);
    EXPECT_EQ(out, c.expected) << "times " << c.times;
  }
}

TEST(RotateBy90, OnlyTheTwoLowestBitsOfTheCountMatter) {
  std::mt19937 rng(22);
  for (int times : {4, -4, -1, 5, -2, -3, 6, INT_MIN, INT_MAX}) {
    const int q = times & 3;
    SCOPED_TRACE(times);
    TestImage src(TYP_INT16, 11, 6, 2);
    TestImage dst(TYP_INT16, q % 2 ? 6 : 11, q % 2 ? 11 : 6, 2);
    src.FillRandom(rng);
    const Samples in(src.img());
    ASSERT_EQ(piximg::RotateBy90<std::int16_t>(&dst.img(), &src.img(), times), 0);
    EXPECT_TRUE(IsTurnOf(dst.img(), in, q));
  }
}

// ---- turning onto itself --------------------------------------------------------------

TEST(RotateBy90, OntoItself) {
  std::mt19937 rng(23);
  ForBothVectorPaths([&] {
    for (int type : {TYP_UINT1, TYP_UINT8, TYP_REAL32, TYP_REAL64})
      for (int times : {0, 1, 2, 3, -1, 4}) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " times " << times);
        TestImage square(type, 13, 13, 3, Layout::kBottomUp);
        square.FillRandom(rng);
        const Samples in(square.img());
        ASSERT_EQ(RotateAs(type, &square.img(), &square.img(), times), 0);
        EXPECT_TRUE(IsTurnOf(square.img(), in, times & 3));
        EXPECT_TRUE(square.CanariesIntact());

        TestImage wide(type, 13, 6, 3);
        wide.FillRandom(rng);
        const Samples wide_in(wide.img());
        const auto before = wide.Bytes();
        if (times % 2) {
          // The turned shape cannot be the image's own.
          EXPECT_EQ(RotateAs(type, &wide.img(), &wide.img(), times), -1);
          EXPECT_EQ(wide.Bytes(), before);
        } else {
          ASSERT_EQ(RotateAs(type, &wide.img(), &wide.img(), times), 0);
          EXPECT_TRUE(IsTurnOf(wide.img(), wide_in, times & 3));
        }
      }
  });
}

TEST(RotateBy90, AnotherHeaderOverTheSameRowsIsReadFromACopy) {
  std::mt19937 rng(24);
  for (int times : {1, 2, 3}) {
    TestImage img(TYP_UINT8, 40, 40, 1);
    img.FillRandom(rng);
    const Samples in(img.img());
    PixImg other = img.img();
    ASSERT_EQ(piximg::RotateBy90<std::uint8_t>(&other, &img.img(), times), 0);
    EXPECT_TRUE(IsTurnOf(img.img(), in, times));
  }
}

// ---- memory relations ---------------------------------------------------------------

TEST(RotateBy90, ReadsInterleavedRowsOfOneBufferDirectly) {
  for (int times : {0, 1, 2, 3}) {
    SharedBuffer buf(16, 25);
    PixImg even = buf.View(0, 0, 8, 8, 64, 2);
    PixImg odd = buf.View(0, 1, 8, 8, 64, 2);
    const Samples in(odd);
    ASSERT_EQ(piximg::RotateBy90<std::uint8_t>(&even, &odd, times), 0);
    EXPECT_TRUE(IsTurnOf(even, in, times));
    // Columns 8 .. 63 of the destination rows belong to neither image.
    SharedBuffer untouched(16, 25);
    for (int y = 0; y < 16; y += 2)
      for (int x = 8; x < 64; ++x) ASSERT_EQ(buf.bytes[y * 64 + x], untouched.bytes[y * 64 + x]);
  }
}

TEST(RotateBy90, RefusesBeforeWritingAnything) {
  SharedBuffer buf(16, 25);
  PixImg prototype = buf.View(0, 0, 8, 12);
  prototype.p_zero_line = nullptr;
  PixImg two_channels = buf.View(32, 0, 6, 8);
  two_channels.channels = 2;
  PixImg int8 = buf.View(32, 0, 12, 8);
  int8.scalar_type = TYP_INT8;
  PixImg both_int8 = buf.View(0, 0, 8, 12);
  both_int8.scalar_type = TYP_INT8;
  PixImg unnegatable = buf.View(32, 0, 8, 2);
  unnegatable.stride = INT_MIN;

  struct Case {
    const char* shows;
    int times;
    PixImg dst, src;
    bool null_dst = false, null_src = false;
  } const cases[] = {
      {"no destination record", 1, buf.View(0, 0, 8, 12), buf.View(32, 0, 12, 8), true, false},
      {"no source record", 1, buf.View(0, 0, 8, 12), buf.View(32, 0, 12, 8), false, true},
      {"unallocated destination", 1, prototype, buf.View(32, 0, 12, 8)},
      {"unallocated source", 1, buf.View(0, 0, 8, 12), prototype},
      {"odd turn, channels differ", 1, buf.View(0, 0, 8, 12), two_channels},
      {"odd turn, types differ", 1, buf.View(0, 0, 8, 12), int8},
      {"odd turn into the unturned shape", 1, buf.View(0, 0, 12, 8), buf.View(32, 0, 12, 8)},
      {"even turn into the turned shape", 2, buf.View(0, 0, 8, 12), buf.View(32, 0, 12, 8)},
      {"destination type is not the instance's", 1, both_int8, int8},
      {"destination a region of the source", 2, buf.View(1, 1, 12, 8), buf.View(0, 0, 12, 8)},
      {"destination shifted by a pixel, odd turn", 3, buf.View(1, 0, 8, 8), buf.View(0, 0, 8, 8)},
      {"a stride whose sign cannot be turned", 0, buf.View(0, 0, 8, 2), unnegatable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    PixImg dst = c.dst;
    const auto before = buf.bytes;
    EXPECT_EQ(piximg::RotateBy90<std::uint8_t>(c.null_dst ? nullptr : &dst, c.null_src ? nullptr : &c.src,
                                               c.times),
              -1);
    EXPECT_EQ(buf.bytes, before);
  }
}

// ---- round trips ----------------------------------------------------------------------

TEST(RotateBy90, RoundTripsGiveBackTheSource) {
  struct Trip {
    int first, second;
  } const trips[] = {{1, 3}, {3, 1}, {2, 2}, {-1, 5}};
  std::mt19937 rng(26);
  ForBothVectorPaths([&] {
    for (int type : kAllTypes)
      for (int channels : {1, 2, 3, 4, 8})
        for (const Trip& t : trips) {
          SCOPED_TRACE(::testing::Message() << "type " << type << " channels " << channels << " turns "
                                            << t.first << ", " << t.second);
          TestImage src(type, 13, 7, channels);
          TestImage mid(type, t.first % 2 ? 7 : 13, t.first % 2 ? 13 : 7, channels, Layout::kBottomUp);
          TestImage back(type, 13, 7, channels, Layout::kTight);
          src.FillRandom(rng);
          ASSERT_EQ(RotateAs(type, &mid.img(), &src.img(), t.first), 0);
          ASSERT_EQ(RotateAs(type, &back.img(), &mid.img(), t.second), 0);
          EXPECT_TRUE(SameSamples(back.img(), src.img()));
          EXPECT_TRUE(mid.CanariesIntact());
          EXPECT_TRUE(back.CanariesIntact());
        }
  });
}

// ---- OpenCV as an outside oracle --------------------------------------------------------

TEST(RotateBy90, AgreesWithOpenCv) {
  struct Case {
    int times;
    cv::RotateFlags code;
  } const cases[] = {{1, cv::ROTATE_90_CLOCKWISE}, {2, cv::ROTATE_180}, {3, cv::ROTATE_90_COUNTERCLOCKWISE}};
  std::mt19937 rng(27);
  ForBothVectorPaths([&] {
    for (int channels : {1, 3})
      for (Size s : {Size{641, 479}, Size{33, 17}, Size{130, 20}})
        for (const Case& c : cases) {
          SCOPED_TRACE(::testing::Message() << channels << " channels " << s.width << "x" << s.height
                                            << " times " << c.times);
          TestImage src(TYP_UINT8, s.width, s.height, channels);
          const bool odd = c.times % 2 != 0;
          TestImage dst(TYP_UINT8, odd ? s.height : s.width, odd ? s.width : s.height, channels);
          src.FillRandom(rng);
          cv::Mat expected;
          cv::rotate(MatOf(src.img()), expected, c.code);
          ASSERT_EQ(piximg::RotateBy90<std::uint8_t>(&dst.img(), &src.img(), c.times), 0);
          EXPECT_EQ(cv::norm(MatOf(dst.img()), expected, cv::NORM_INF), 0.0);
        }
  });
}

}  // namespace
