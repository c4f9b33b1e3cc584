// Pattern fill and zero fill against the byte-sequence definition, on rows
// that start at every offset modulo 16.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::TestImage;

struct FillCase {
  const char* what;
  int type;
  int channels;
  int width;
  std::vector<std::uint8_t> pattern;
  std::uint64_t size;  // 0: one pixel
};

std::vector<std::uint8_t> Real32Bytes(std::initializer_list<float> v) {
  std::vector<std::uint8_t> out(v.size() * 4);
  std::memcpy(out.data(), std::data(v), out.size());
  return out;
}
std::vector<std::uint8_t> Real64Bytes(std::initializer_list<double> v) {
  std::vector<std::uint8_t> out(v.size() * 8);
  std::memcpy(out.data(), std::data(v), out.size());
  return out;
}

const FillCase kFillCases[] = {
    {"rgb pixel", TYP_UINT8, 3, 37, {10, 20, 30}, 0},
    {"first sample only, size 1", TYP_UINT8, 3, 37, {10, 20, 30}, 1},
    {"two-byte pattern cut at the row end", TYP_UINT8, 1, 5, {1, 2}, 2},
    {"two-byte pattern, long row", TYP_UINT8, 1, 61, {1, 2}, 2},
    {"four-byte pattern over three channels", TYP_UINT8, 3, 29, {1, 2, 3, 4}, 4},
    {"eight-byte pattern", TYP_UINT8, 1, 77, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
    {"sixteen-byte pattern", TYP_UINT8, 2, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 16},
    {"five-byte pattern", TYP_UINT8, 1, 53, {9, 8, 7, 6, 5}, 5},
    {"pattern longer than the row", TYP_UINT8, 1, 3, {1, 2, 3, 4, 5, 6, 7}, 7},
    {"one int32", TYP_INT32, 1, 33, {0x11, 0x22, 0x33, 0x44}, 0},
    {"one real32 into three channels", TYP_REAL32, 3, 21, Real32Bytes({1.5f}), 4},
    {"real32 pixel of three", TYP_REAL32, 3, 21, Real32Bytes({1.5f, -2.0f, 7.25f}), 0},
    {"real32 pair of pixels", TYP_REAL32, 1, 19, Real32Bytes({3.0f, 4.0f}), 8},
    {"one real64", TYP_REAL64, 1, 17, Real64Bytes({-0.125}), 0},
    {"real64 pixel of two", TYP_REAL64, 2, 9, Real64Bytes({1.0, 2.0}), 0},
};

int TypedFill(PixImg& img, int type, const void* pattern, const m1n::ByteSize& size) {
  switch (type) {
    case TYP_UINT8: return piximg::Fill(img, static_cast<const std::uint8_t*>(pattern), size);
    case TYP_INT32: return piximg::Fill(img, static_cast<const std::int32_t*>(pattern), size);
    case TYP_REAL32: return piximg::Fill(img, static_cast<const real32_t*>(pattern), size);
    default: return piximg::Fill(img, static_cast<const real64_t*>(pattern), size);
  }
}

TEST(Fill, RowsRepeatThePatternFromTheirStart) {
  std::mt19937 rng(41);
  for (const FillCase& c : kFillCases) {
    for (Layout layout : {Layout::kTight, Layout::kPadded, Layout::kBottomUp}) {
      for (int misalign = 0; misalign < 16; ++misalign) {
        SCOPED_TRACE(std::string(c.what) + " " + LayoutName(layout) + "+" +
                     std::to_string(misalign));
        TestImage img(c.type, c.width, 3, c.channels, layout, misalign);
        img.FillRandom(rng);
        // The pattern sits at an address of its own type's alignment.
        alignas(16) std::uint8_t pattern[64];
        std::memcpy(pattern, c.pattern.data(), c.pattern.size());
        ASSERT_EQ(TypedFill(img.img(), c.type, pattern, c.size), 0);
        const std::size_t size = c.size ? c.size : c.pattern.size();
        const int row_bytes = RowBytes(img.img());
        for (int y = 0; y < 3; ++y)
          for (int m = 0; m < row_bytes; ++m)
            ASSERT_EQ(RowPtr(img.img(), y)[m], c.pattern[m % size]) << "row " << y << " byte " << m;
        EXPECT_TRUE(img.CanariesIntact());
      }
    }
  }
}

TEST(Fill, KernelWritesTheWholePixelSizeBack) {
  TestImage img(TYP_UINT8, 4, 2, 3);
  const std::uint8_t pixel[] = {1, 2, 3};
  m1n::ByteSize size;
  ASSERT_EQ(FillImageWithPixel(img.img(), pixel, &size), 0);
  EXPECT_EQ(size.value, 3u);
  // The typed entry point leaves the caller's size alone.
  const m1n::ByteSize zero;
  ASSERT_EQ(piximg::Fill<std::uint8_t>(img.img(), pixel, zero), 0);
  EXPECT_EQ(zero.value, 0u);
}

// One-bit pixels of b bits: with the default size every row is the pattern's
// first b bits over and over, bit by bit.
TEST(Fill, OneBitPixelsRepeatBitByBit) {
  struct BitCase {
    int channels;
    int width;
    std::uint8_t pattern[2];
  };
  const BitCase cases[] = {{1, 13, {0x80, 0}}, {3, 7, {0xA0, 0}}, {5, 11, {0x68, 0}},
                           {11, 3, {0xB5, 0x40}}};
  for (const BitCase& c : cases) {
    for (Layout layout : {Layout::kTight, Layout::kPadded, Layout::kBottomUp}) {
      SCOPED_TRACE(std::to_string(c.channels) + " channels " + LayoutName(layout));
      TestImage img(TYP_UINT1, c.width, 4, c.channels, layout);
      m1n::ByteSize size;
      ASSERT_EQ(FillImageWithPixel(img.img(), c.pattern, &size), 0);
      EXPECT_EQ(size.value, 0u);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < c.width; ++x)
          for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ(GetSample(img.img(), y, x, ch),
                      static_cast<std::uint64_t>((c.pattern[ch / 8] >> (7 - ch % 8)) & 1))
                << y << "," << x << "," << ch;
      EXPECT_TRUE(img.CanariesIntact());  // padding bits of each row's last byte kept
    }
  }
}

// Eight one-bit channels make whole-byte pixels: the byte fill applies.
TEST(Fill, OneBitPixelsOfEightChannelsFillBytes) {
  TestImage img(TYP_UINT1, 5, 3, 8);
  const std::uint8_t pixel = 0x3C;
  m1n::ByteSize size;
  ASSERT_EQ(FillImageWithPixel(img.img(), &pixel, &size), 0);
  EXPECT_EQ(size.value, 1u);
  for (int y = 0; y < 3; ++y)
    for (int m = 0; m < 5; ++m) EXPECT_EQ(RowPtr(img.img(), y)[m], 0x3C);
}

// A byte pattern over one-bit rows that end inside a byte carries on into
// that byte's sample bits, so the last pixels of each row are filled too.
TEST(Fill, ByteSizeOverOneBitRowsFillsThePartialByte) {
  TestImage img(TYP_UINT1, 19, 3, 1, Layout::kBottomUp);
  const std::uint8_t pattern[] = {0xF0, 0x3C};
  m1n::ByteSize size(2);
  ASSERT_EQ(FillImageWithPixel(img.img(), pattern, &size), 0);
  for (int y = 0; y < 3; ++y) {
    const std::uint8_t* row = RowPtr(img.img(), y);
    EXPECT_EQ(row[0], 0xF0);
    EXPECT_EQ(row[1], 0x3C);
    EXPECT_EQ(row[2] & 0xE0, 0xF0 & 0xE0);  // byte 2 continues with pattern byte 0
  }
  EXPECT_TRUE(img.CanariesIntact());
}

TEST(Fill, EmptyImagesAndRefusals) {
  const std::uint8_t pixel[] = {1, 2, 3};
  TestImage empty(TYP_UINT8, 0, 4, 3);
  EXPECT_EQ(piximg::Fill<std::uint8_t>(empty.img(), pixel), 0);
  EXPECT_TRUE(empty.CanariesIntact());

  std::mt19937 rng(42);
  TestImage img(TYP_UINT8, 9, 4, 3);
  img.FillRandom(rng);
  const auto before = img.Bytes();
  PixImg unallocated = img.img();
  unallocated.p_zero_line = nullptr;
  const float value = 1.0f;
  EXPECT_EQ(piximg::Fill<std::uint8_t>(img.img(), nullptr), -1);
  EXPECT_EQ(piximg::Fill<std::uint8_t>(unallocated, nullptr), -1);
  EXPECT_EQ(piximg::Fill<std::uint8_t>(unallocated, pixel), -1);
  EXPECT_EQ(piximg::Fill<real32_t>(img.img(), &value), -1);
  EXPECT_EQ(img.Bytes(), before);
}

// ---- ZeroFill -----------------------------------------------------------

template <typename T>
void CheckZeroFill(int type) {
  std::mt19937 rng(51);
  for (Layout layout : {Layout::kTight, Layout::kPadded, Layout::kBottomUp}) {
    SCOPED_TRACE("type " + std::to_string(type) + " " + LayoutName(layout));
    TestImage img(type, 11, 5, 3, layout, 3);
    img.FillRandom(rng);
    ASSERT_EQ(piximg::ZeroFill<T>(img.img()), 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 11; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(GetSample(img.img(), y, x, c), 0u);
    EXPECT_TRUE(img.CanariesIntact());
  }
}

TEST(ZeroFill, EveryInstance) {
  CheckZeroFill<std::uint8_t>(TYP_UINT8);
  CheckZeroFill<std::uint16_t>(TYP_UINT16);
  CheckZeroFill<std::int16_t>(TYP_INT16);
  CheckZeroFill<std::uint32_t>(TYP_UINT32);
  CheckZeroFill<std::int32_t>(TYP_INT32);
  CheckZeroFill<real32_t>(TYP_REAL32);
  CheckZeroFill<std::uint64_t>(TYP_UINT64);
  CheckZeroFill<real64_t>(TYP_REAL64);
}

TEST(ZeroFill, RegionZeroesOnlyItsColumns) {
  std::mt19937 rng(52);
  TestImage img(TYP_INT16, 20, 6, 2);
  img.FillRandom(rng);
  std::vector<std::uint64_t> before;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x)
      for (int c = 0; c < 2; ++c) before.push_back(GetSample(img.img(), y, x, c));
  PixImg region{};
  ASSERT_EQ(piximg::GetRegion(region, img.img(), 3, 1, 9, 4), 0);
  ASSERT_EQ(piximg::ZeroFill<std::int16_t>(region), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x)
      for (int c = 0; c < 2; ++c) {
        const bool inside = x >= 3 && x < 12 && y >= 1 && y < 5;
        ASSERT_EQ(GetSample(img.img(), y, x, c), inside ? 0u : before[(y * 20 + x) * 2 + c]);
      }
  EXPECT_TRUE(img.CanariesIntact());
}

TEST(ZeroFill, RefusesAnotherType) {
  std::mt19937 rng(53);
  TestImage img(TYP_UINT16, 7, 3, 1);
  img.FillRandom(rng);
  const auto before = img.Bytes();
  EXPECT_EQ(piximg::ZeroFill<std::int16_t>(img.img()), -1);
  PixImg unallocated = img.img();
  unallocated.p_zero_line = nullptr;
  EXPECT_EQ(piximg::ZeroFill<std::uint16_t>(unallocated), -1);
  EXPECT_EQ(img.Bytes(), before);
}

}  // namespace
