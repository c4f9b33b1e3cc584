// Flip: every sample type and layout against a mirror written from the
// definition, in place and from a separate source, on both vector paths;
// the memory relations the entry point accepts and refuses; one-bit rows;
// and OpenCV's cv::flip as an outside oracle.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "piximg/flip.h"
#include "piximg/record.h"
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
using piximg_test::Samples;
using piximg_test::SharedBuffer;
using piximg_test::TestImage;

int FlipAs(int type, PixImg& dst, const PixImg& src, DirectionOption dir) {
  return piximg_test::WithSampleType(type, [&](auto sample) {
    return piximg::Flip<decltype(sample)>(dst, src, dir);
  });
}

struct Mirror {
  bool left_right;
  bool top_bottom;
};
Mirror MirrorOf(DirectionOption dir) {
  return {dir == DO_HORIZONTAL || dir == DO_BOTH, dir != DO_HORIZONTAL};
}

::testing::AssertionResult IsMirrorOf(const PixImg& out, const Samples& in, Mirror m) {
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < in.channels; ++c) {
        const int sy = m.top_bottom ? in.height - 1 - y : y;
        const int sx = m.left_right ? in.width - 1 - x : x;
        if (GetSample(out, y, x, c) != in.at(sy, sx, c))
          return ::testing::AssertionFailure() << "sample (" << y << ", " << x << ", " << c << ")";
      }
  return ::testing::AssertionSuccess();
}

constexpr DirectionOption kDirections[] = {DO_VERTICAL, DO_HORIZONTAL, DO_BOTH};

struct Size {
  int width, height;
};

// Pixel formats whose sizes reach every row routine: 1 to 16 bytes, 3-, 6- and
// 12-byte pixels, sizes without a vector routine, and one-bit pixels.
struct Format {
  int type, channels;
};
constexpr Format kFormats[] = {
    {TYP_UINT8, 1},  {TYP_UINT8, 2},  {TYP_UINT8, 3},   {TYP_UINT8, 4},  {TYP_UINT8, 5},
    {TYP_UINT16, 1}, {TYP_UINT16, 3}, {TYP_INT32, 1},   {TYP_REAL32, 3}, {TYP_REAL32, 4},
    {TYP_REAL64, 1}, {TYP_REAL64, 3}, {TYP_UINT1, 1},   {TYP_UINT1, 3},  {TYP_UINT1, 8},
    {TYP_UINT1, 16}, {TYP_UINT1, 24}, {TYP_UINT1, 9},
};

// ---- sweeps against the definition -----------------------------------------------

TEST(Flip, FromSeparateSourceMatchesDefinition) {
  const Size sizes[] = {{0, 3}, {4, 0}, {1, 1}, {5, 1}, {1, 6}, {37, 5}, {70, 4}};
  const Layout layouts[] = {Layout::kTight, Layout::kPadded, Layout::kBottomUp};
  std::mt19937 rng(11);
  ForBothVectorPaths([&] {
    for (int type : kAllTypes)
      for (int channels = 1; channels <= 4; ++channels)
        for (Size s : sizes)
          for (int li = 0; li < 3; ++li)
            for (DirectionOption dir : kDirections) {
              const Layout src_layout = layouts[li], dst_layout = layouts[(li + 1) % 3];
              SCOPED_TRACE(::testing::Message()
                           << "type " << type << " channels " << channels << " " << s.width << "x"
                           << s.height << " src " << LayoutName(src_layout) << " dst "
                           << LayoutName(dst_layout) << " dir " << dir);
              TestImage src(type, s.width, s.height, channels, src_layout);
              TestImage dst(type, s.width, s.height, channels, dst_layout, 3);
              src.FillRandom(rng);
              InvertSpareBits(src.img());
              dst.FillRandom(rng);
              const Samples in(src.img());
              const auto src_bytes = src.Bytes();
              ASSERT_EQ(FlipAs(type, dst.img(), src.img(), dir), 0);
              EXPECT_TRUE(IsMirrorOf(dst.img(), in, MirrorOf(dir)));
              EXPECT_TRUE(dst.CanariesIntact());
              EXPECT_EQ(src.Bytes(), src_bytes);
            }
  });
}

TEST(Flip, InPlaceMatchesDefinition) {
  const Size sizes[] = {{0, 3}, {4, 0}, {1, 1}, {5, 1}, {1, 6}, {37, 5}, {70, 4}, {9, 7}};
  const Layout layouts[] = {Layout::kTight, Layout::kPadded, Layout::kBottomUp};
  std::mt19937 rng(12);
  ForBothVectorPaths([&] {
    for (int type : kAllTypes)
      for (int channels = 1; channels <= 4; ++channels)
        for (Size s : sizes)
          for (Layout layout : layouts)
            for (DirectionOption dir : kDirections) {
              SCOPED_TRACE(::testing::Message()
                           << "type " << type << " channels " << channels << " " << s.width << "x"
                           << s.height << " " << LayoutName(layout) << " dir " << dir);
              TestImage img(type, s.width, s.height, channels, layout);
              img.FillRandom(rng);
              const Samples in(img.img());
              const auto before = img.Bytes();
              const bool refused = type == TYP_UINT1 && dir != DO_VERTICAL && s.width > 0 && s.height > 0;
              if (refused) {
                // A one-bit image mirrored left to right in place needs whole-byte pixels.
                EXPECT_EQ(FlipAs(type, img.img(), img.img(), dir), -8);
                EXPECT_EQ(img.Bytes(), before);
                continue;
              }
              ASSERT_EQ(FlipAs(type, img.img(), img.img(), dir), 0);
              EXPECT_TRUE(IsMirrorOf(img.img(), in, MirrorOf(dir)));
              EXPECT_TRUE(img.CanariesIntact());
            }
  });
}

// Widths 0 to 100 cross every vector length, block and tail of the row routines.
TEST(Flip, EveryWidthUpToHundred) {
  std::mt19937 rng(13);
  ForBothVectorPaths([&] {
    for (Format f : kFormats)
      for (int width = 0; width <= 100; ++width)
        for (int height : {1, 2, 3})
          for (DirectionOption dir : kDirections) {
            SCOPED_TRACE(::testing::Message() << "type " << f.type << " channels " << f.channels
                                              << " " << width << "x" << height << " dir " << dir);
            TestImage src(f.type, width, height, f.channels, Layout::kPadded, 1);
            TestImage dst(f.type, width, height, f.channels, Layout::kPadded, 2);
            src.FillRandom(rng);
            const Samples in(src.img());
            ASSERT_EQ(FlipAs(f.type, dst.img(), src.img(), dir), 0);
            EXPECT_TRUE(IsMirrorOf(dst.img(), in, MirrorOf(dir)));
            EXPECT_TRUE(dst.CanariesIntact());

            const bool bit_pixels = f.type == TYP_UINT1 && f.channels % 8 != 0;
            if (bit_pixels && dir != DO_VERTICAL) continue;
            ASSERT_EQ(FlipAs(f.type, src.img(), src.img(), dir), 0);
            EXPECT_TRUE(IsMirrorOf(src.img(), in, MirrorOf(dir)));
            EXPECT_TRUE(src.CanariesIntact());
          }
  });
}

// ---- direction bits -------------------------------------------------------------

TEST(Flip, DirectionBitsOtherThanTheNamedValues) {
  struct Case {
    int dir;
    Mirror mirror;
    const char* shows;
  } const cases[] = {
      {0, {false, true}, "no bit 16: top to bottom"},
      {2, {false, true}, "other bits without bit 16: top to bottom"},
      {0x100, {false, true}, "a high bit without bit 16: top to bottom"},
      {16 | 2, {true, false}, "bit 16 without bit 1: left to right only"},
      {16 | 1 | 0x100, {true, true}, "bits 16 and 1: both ways"},
      {-1, {true, true}, "every bit: both ways"},
  };
  std::mt19937 rng(14);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    TestImage src(TYP_UINT8, 7, 5, 3);
    TestImage dst(TYP_UINT8, 7, 5, 3);
    src.FillRandom(rng);
    const Samples in(src.img());
    ASSERT_EQ(piximg::Flip<std::uint8_t>(dst.img(), src.img(), static_cast<DirectionOption>(c.dir)), 0);
    EXPECT_TRUE(IsMirrorOf(dst.img(), in, c.mirror));
    ASSERT_EQ(piximg::Flip<std::uint8_t>(src.img(), src.img(), static_cast<DirectionOption>(c.dir)), 0);
    EXPECT_TRUE(IsMirrorOf(src.img(), in, c.mirror));
  }
}

// ---- in-place details ------------------------------------------------------------

TEST(Flip, InPlaceHalfTurnAlsoMirrorsTheOddMiddleRow) {
  std::mt19937 rng(15);
  ForBothVectorPaths([&] {
    for (int channels : {1, 3}) {  // a single unit, and the pixel temporary
      SCOPED_TRACE(channels);
      TestImage img(TYP_UINT8, 41, 5, channels);
      img.FillRandom(rng);
      const Samples in(img.img());
      ASSERT_EQ(piximg::Flip<std::uint8_t>(img.img(), img.img(), DO_BOTH), 0);
      for (int x = 0; x < 41; ++x)
        for (int c = 0; c < channels; ++c)
          ASSERT_EQ(GetSample(img.img(), 2, x, c), in.at(2, 40 - x, c)) << x;
      EXPECT_TRUE(IsMirrorOf(img.img(), in, {true, true}));
    }
  });
}

TEST(Flip, TwoHeadersOverTheSameRowsWorkInPlace) {
  std::mt19937 rng(16);
  for (DirectionOption dir : kDirections) {
    TestImage img(TYP_REAL32, 23, 6, 2, Layout::kBottomUp);
    img.FillRandom(rng);
    const Samples in(img.img());
    PixImg other = img.img();  // another record, same first row and stride
    ASSERT_EQ(piximg::Flip<real32_t>(other, img.img(), dir), 0);
    EXPECT_TRUE(IsMirrorOf(img.img(), in, MirrorOf(dir)));
  }
}

// ---- one-bit rows ---------------------------------------------------------------

TEST(Flip, OneBitRowsKeepTheirOwnSpareBits) {
  // Rows of 13 one-bit samples: 2 bytes, the last 3 bits spare. Row 0's spare
  // bits are ones, row 1's zeros, row 2's ones.
  std::vector<std::uint8_t> buf = {0b10110010, 0b11011'111, 0xEE,  //
                                   0b01001101, 0b00100'000, 0xEE,  //
                                   0b11110000, 0b10101'111, 0xEE};
  PixImg img{};
  img.scalar_type = TYP_UINT1;
  img.width = 13;
  img.height = 3;
  img.channels = 1;
  img.stride = 3;
  img.p_zero_line = buf.data();

  const Samples in(img);
  ASSERT_EQ(piximg::Flip<uint1_t>(img, img, DO_VERTICAL), 0);
  EXPECT_TRUE(IsMirrorOf(img, in, {false, true}));
  EXPECT_EQ(buf[1] & 0x07, 0x07);
  EXPECT_EQ(buf[4] & 0x07, 0x00);
  EXPECT_EQ(buf[7] & 0x07, 0x07);
  EXPECT_EQ(buf[2], 0xEE);
  EXPECT_EQ(buf[5], 0xEE);

  // Left to right into a separate image: each destination row keeps its own
  // spare bits whatever the source's are.
  for (std::uint8_t spare : {0x00, 0xFF}) {
    std::vector<std::uint8_t> out(9, spare);
    PixImg dst = img;
    dst.p_zero_line = out.data();
    const Samples src_samples(img);
    ASSERT_EQ(piximg::Flip<uint1_t>(dst, img, DO_HORIZONTAL), 0);
    EXPECT_TRUE(IsMirrorOf(dst, src_samples, {true, false}));
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(out[3 * y + 1] & 0x07, spare & 0x07) << y;
      EXPECT_EQ(out[3 * y + 2], spare) << y;
    }
  }
}

TEST(Flip, OneBitLeftRightInPlaceNeedsWholeBytePixels) {
  std::mt19937 rng(17);
  for (int channels : {1, 3, 12}) {
    for (DirectionOption dir : {DO_HORIZONTAL, DO_BOTH}) {
      TestImage img(TYP_UINT1, 21, 4, channels);
      img.FillRandom(rng);
      const auto before = img.Bytes();
      EXPECT_EQ(piximg::Flip<uint1_t>(img.img(), img.img(), dir), -8) << channels;
      EXPECT_EQ(img.Bytes(), before);
    }
  }
  // Eight channels make a byte per pixel: mirrored like one-channel uint8_t.
  TestImage bits(TYP_UINT1, 21, 4, 8);
  bits.FillRandom(rng);
  PixImg bytes = bits.img();
  bytes.scalar_type = TYP_UINT8;
  bytes.channels = 1;
  const Samples in(bytes);
  ASSERT_EQ(piximg::Flip<uint1_t>(bits.img(), bits.img(), DO_HORIZONTAL), 0);
  EXPECT_TRUE(IsMirrorOf(bytes, in, {true, false}));
}

// ---- memory relations ------------------------------------------------------------

TEST(Flip, AcceptsImagesThatInterleaveWithoutSharingBytes) {
  for (DirectionOption dir : kDirections) {
    {
      SharedBuffer buf(8, 18);
      PixImg left = buf.View(0, 0, 32, 8, 64);
      PixImg right = buf.View(32, 0, 32, 8, 64);
      const Samples in(left);
      EXPECT_EQ(piximg::Flip<std::uint8_t>(right, left, dir), 0) << "left and right halves";
      EXPECT_TRUE(IsMirrorOf(right, in, MirrorOf(dir)));
    }
    {
      SharedBuffer buf(8, 18);
      PixImg even = buf.View(0, 0, 64, 4, 64, 2);
      PixImg odd = buf.View(0, 1, 64, 4, 64, 2);
      const Samples in(odd);
      EXPECT_EQ(piximg::Flip<std::uint8_t>(even, odd, dir), 0) << "every other row";
      EXPECT_TRUE(IsMirrorOf(even, in, MirrorOf(dir)));
    }
  }
}

TEST(Flip, RefusesBeforeWritingAnything) {
  SharedBuffer buf(8, 18);
  const PixImg whole = buf.View(0, 0, 32, 8, 64);
  PixImg prototype = whole;
  prototype.p_zero_line = nullptr;
  PixImg bottom_up = whole;
  bottom_up.p_zero_line = buf.bytes.data() + 7 * 64;
  bottom_up.stride = -64;
  PixImg wider_rows = buf.View(0, 0, 32, 4, 128);
  PixImg wider_src = buf.View(0, 4, 32, 4, 64);
  PixImg other_width = buf.View(32, 0, 31, 8, 64);
  PixImg other_channels = buf.View(32, 0, 16, 8, 64);
  other_channels.channels = 2;
  PixImg other_type = buf.View(32, 0, 16, 8, 64);
  other_type.scalar_type = TYP_UINT16;
  PixImg both_uint16 = buf.View(0, 0, 16, 8, 64);
  both_uint16.scalar_type = TYP_UINT16;
  PixImg unnegatable = buf.View(32, 0, 32, 2, 64);
  unnegatable.stride = INT_MIN;

  struct Case {
    const char* shows;
    PixImg dst, src;
  } const cases[] = {
      {"unallocated destination", prototype, buf.View(32, 0, 32, 8, 64)},
      {"unallocated source", buf.View(32, 0, 32, 8, 64), prototype},
      {"widths differ", buf.View(0, 0, 32, 8, 64), other_width},
      {"channels differ", buf.View(0, 0, 32, 8, 64), other_channels},
      {"types differ", buf.View(0, 0, 32, 8, 64), other_type},
      {"destination type is not the instance's", both_uint16, buf.View(32, 0, 16, 8, 64)},
      {"bottom-up view of the source", bottom_up, whole},
      {"source shifted by one pixel", whole, buf.View(1, 0, 32, 8, 64)},
      {"source one row lower", buf.View(0, 0, 32, 7, 64), buf.View(0, 1, 32, 7, 64)},
      {"headers of different stride over one buffer", wider_rows, wider_src},
      {"a stride whose sign cannot be turned", buf.View(0, 0, 32, 2, 64), unnegatable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    for (DirectionOption dir : kDirections) {
      PixImg dst = c.dst;
      const auto before = buf.bytes;
      EXPECT_EQ(piximg::Flip<std::uint8_t>(dst, c.src, dir), -1);
      EXPECT_EQ(buf.bytes, before);
    }
  }
}

// ---- OpenCV as an outside oracle ---------------------------------------------------

TEST(Flip, AgreesWithOpenCv) {
  struct Case {
    DirectionOption dir;
    int flip_code;
  } const cases[] = {{DO_VERTICAL, 0}, {DO_HORIZONTAL, 1}, {DO_BOTH, -1}};
  std::mt19937 rng(19);
  ForBothVectorPaths([&] {
    for (int channels : {1, 3})
      for (Size s : {Size{641, 479}, Size{33, 17}, Size{16, 16}})
        for (const Case& c : cases) {
          SCOPED_TRACE(::testing::Message() << channels << " channels " << s.width << "x" << s.height
                                            << " dir " << c.dir);
          TestImage src(TYP_UINT8, s.width, s.height, channels);
          TestImage dst(TYP_UINT8, s.width, s.height, channels);
          src.FillRandom(rng);
          cv::Mat expected;
          cv::flip(MatOf(src.img()), expected, c.flip_code);
          ASSERT_EQ(piximg::Flip<std::uint8_t>(dst.img(), src.img(), c.dir), 0);
          EXPECT_EQ(cv::norm(MatOf(dst.img()), expected, cv::NORM_INF), 0.0);
        }
  });
}

}  // namespace
