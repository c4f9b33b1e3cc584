// Typed conversions: the worked values of each pair, random rows of every
// length (vector steps and one-by-one tails) against the per-sample rule,
// channel-count changes, in-place and overlapping calls, and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "piximg/convert.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::Get;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::SameBits;
using piximg_test::SameSamples;
using piximg_test::Set;
using piximg_test::SetSample;
using piximg_test::SpecialSample;
using piximg_test::TestImage;

// Converts each value of a one-row image (long enough for the vector steps:
// the values are repeated) and answers the results of the first copy.
template <typename TD, typename TS>
std::vector<TD> ConvertValues(const std::vector<TS>& values) {
  const int n = static_cast<int>(values.size());
  const int width = 40 * n;
  TestImage src(kPixTypeOf<TS>, width, 1, 1), dst(kPixTypeOf<TD>, width, 1, 1);
  for (int x = 0; x < width; ++x) Set<TS>(src.img(), 0, x, 0, values[x % n]);
  EXPECT_EQ((piximg::Convert<TD, TS>(dst.img(), src.img())), 0);
  std::vector<TD> out;
  for (int x = 0; x < width; ++x) {
    const TD v = Get<TD>(dst.img(), 0, x, 0);
    if (x < n) out.push_back(v);
    else EXPECT_TRUE(SameBits(v, out[x % n])) << "sample " << x;  // same rule everywhere
  }
  EXPECT_TRUE(dst.CanariesIntact());
  return out;
}

TEST(Convert, WorkedValuesTowardsBytes) {
  ForBothVectorPaths([] {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> f = {0.5f, 1.5f, 2.5f, 254.49f, 254.5f, 300.0f, -0.3f, -7.0f,
                                  inf,  -inf, 0.49999997f, std::nanf("")};
    EXPECT_EQ((ConvertValues<std::uint8_t, real32_t>(f)),
              (std::vector<std::uint8_t>{1, 2, 3, 254, 255, 255, 0, 0, 255, 0, 1, 0}));
    std::vector<double> d(f.begin(), f.end());
    EXPECT_EQ((ConvertValues<std::uint8_t, real64_t>(d)),
              (std::vector<std::uint8_t>{1, 2, 3, 254, 255, 255, 0, 0, 255, 0, 0, 0}));
    EXPECT_EQ((ConvertValues<std::uint8_t, std::int16_t>({-5, 1000, 0, 255, 256, -32768, 77})),
              (std::vector<std::uint8_t>{0, 255, 0, 255, 255, 0, 77}));
    EXPECT_EQ((ConvertValues<std::uint8_t, std::uint16_t>({300, 65535, 255, 0, 32768, 9})),
              (std::vector<std::uint8_t>{255, 255, 255, 0, 255, 9}));
    EXPECT_EQ((ConvertValues<std::uint8_t, std::uint32_t>({4294967295u, 256, 255, 0, 0x80000000u})),
              (std::vector<std::uint8_t>{255, 255, 255, 0, 255}));
  });
}

TEST(Convert, WideningKeepsTheValue) {
  ForBothVectorPaths([] {
    std::vector<std::uint8_t> bytes;
    for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<std::uint8_t>(v));
    const auto u32 = ConvertValues<std::uint32_t, std::uint8_t>(bytes);
    const auto i16 = ConvertValues<std::int16_t, std::uint8_t>(bytes);
    const auto f32 = ConvertValues<real32_t, std::uint8_t>(bytes);
    const auto f64 = ConvertValues<real64_t, std::uint8_t>(bytes);
    for (int v = 0; v < 256; ++v) {
      EXPECT_EQ(u32[v], static_cast<std::uint32_t>(v));
      EXPECT_EQ(i16[v], v);
      EXPECT_EQ(f32[v], static_cast<float>(v));
      EXPECT_EQ(f64[v], static_cast<double>(v));
    }
    const std::vector<std::uint16_t> words = {0, 1, 255, 256, 32767, 32768, 65534, 65535};
    const auto i32 = ConvertValues<std::int32_t, std::uint16_t>(words);
    const auto w32 = ConvertValues<real32_t, std::uint16_t>(words);
    for (std::size_t k = 0; k < words.size(); ++k) {
      EXPECT_EQ(i32[k], words[k]);
      EXPECT_EQ(w32[k], static_cast<float>(words[k]));
    }
    const std::vector<float> floats = {0.0f, -0.0f, 1e-40f, -3.5f, std::nanf(""), 1e30f};
    const auto copied = ConvertValues<real32_t, real32_t>(floats);
    for (std::size_t k = 0; k < floats.size(); ++k) EXPECT_TRUE(SameBits(copied[k], floats[k]));
  });
}

// Random samples over rows of many lengths and layouts against the rule.
template <typename TD, typename TS, typename Rule>
void CheckRandom(Rule rule) {
  std::mt19937 rng(61);
  for (int width : {1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 100})
    for (int channels : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << channels);
      TestImage src(kPixTypeOf<TS>, width, 3, channels, Layout::kBottomUp);
      TestImage dst(kPixTypeOf<TD>, width, 3, channels, Layout::kPadded, 1);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < channels; ++c) Set<TS>(src.img(), y, x, c, SpecialSample<TS>(rng));
      ASSERT_EQ((piximg::Convert<TD, TS>(dst.img(), src.img())), 0);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < channels; ++c) {
            const TS v = Get<TS>(src.img(), y, x, c);
            ASSERT_TRUE(SameBits(Get<TD>(dst.img(), y, x, c), rule(v))) << +v;
          }
      EXPECT_TRUE(dst.CanariesIntact());
    }
}

template <typename F>
std::uint8_t ByteOf(F x) {
  if (std::isnan(x) || x <= 0) return 0;
  const F y = x + F(0.5);
  return y > 255 ? 255 : static_cast<std::uint8_t>(std::trunc(y));
}

TEST(Convert, RandomSamplesFollowTheRule) {
  ForBothVectorPaths([] {
    CheckRandom<std::uint32_t, std::uint8_t>([](std::uint8_t v) { return std::uint32_t{v}; });
    CheckRandom<std::int16_t, std::uint8_t>([](std::uint8_t v) { return std::int16_t{v}; });
    CheckRandom<real32_t, std::uint8_t>([](std::uint8_t v) { return static_cast<float>(v); });
    CheckRandom<real64_t, std::uint8_t>([](std::uint8_t v) { return static_cast<double>(v); });
    CheckRandom<std::uint8_t, std::uint16_t>(
        [](std::uint16_t v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); });
    CheckRandom<std::int32_t, std::uint16_t>([](std::uint16_t v) { return std::int32_t{v}; });
    CheckRandom<real32_t, std::uint16_t>([](std::uint16_t v) { return static_cast<float>(v); });
    CheckRandom<std::uint8_t, std::int16_t>([](std::int16_t v) {
      return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    });
    CheckRandom<std::uint8_t, std::uint32_t>(
        [](std::uint32_t v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); });
    CheckRandom<std::uint8_t, real32_t>([](real32_t v) { return ByteOf(v); });
    CheckRandom<std::uint8_t, real64_t>([](real64_t v) { return ByteOf(v); });
    CheckRandom<real32_t, real32_t>([](real32_t v) { return v; });
  });
}

TEST(ConvertDepth, ChannelCounts) {
  using piximg::ConvertDepth;
  constexpr auto Depth = ConvertDepth<std::uint8_t, std::uint8_t>;
  std::mt19937 rng(62);
  // One channel to three repeats every sample.
  TestImage grey(TYP_UINT8, 37, 4, 1), rgb(TYP_UINT8, 37, 4, 3, Layout::kBottomUp);
  grey.FillRandom(rng);
  ASSERT_EQ(Depth(rgb.img(), grey.img()), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 37; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(GetSample(rgb.img(), y, x, c), GetSample(grey.img(), y, x, 0));
  EXPECT_TRUE(rgb.CanariesIntact());

  // Many to one: (2 * sum + S) / (2 * S).
  const struct {
    std::vector<int> pixel;
    unsigned mean;
  } means[] = {{{10, 20, 31}, 20}, {{10, 20, 32}, 21}, {{1, 2}, 2}, {{0, 0, 1, 1}, 1}};
  for (const auto& m : means) {
    const int s = static_cast<int>(m.pixel.size());
    TestImage src(TYP_UINT8, 33, 2, s), dst(TYP_UINT8, 33, 2, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 33; ++x)
        for (int c = 0; c < s; ++c) SetSample(src.img(), y, x, c, m.pixel[c]);
    ASSERT_EQ(Depth(dst.img(), src.img()), 0);
    for (int x = 0; x < 33; ++x) EXPECT_EQ(GetSample(dst.img(), 1, x, 0), m.mean);
  }
  // 300 channels to one: exact, no 16-bit sums.
  TestImage many(TYP_UINT8, 3, 1, 300), one(TYP_UINT8, 3, 1, 1);
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 300; ++c) SetSample(many.img(), 0, x, c, c < 150 * x ? 255 : 0);
  ASSERT_EQ(Depth(one.img(), many.img()), 0);
  EXPECT_EQ(GetSample(one.img(), 0, 0, 0), 0u);
  EXPECT_EQ(GetSample(one.img(), 0, 1, 0), 128u);  // 127.5 rounds up
  EXPECT_EQ(GetSample(one.img(), 0, 2, 0), 255u);

  // Equal counts copy; three to two is refused.
  TestImage copy(TYP_UINT8, 37, 4, 3), two(TYP_UINT8, 37, 4, 2);
  ASSERT_EQ(Depth(copy.img(), rgb.img()), 0);
  EXPECT_TRUE(SameSamples(copy.img(), rgb.img()));
  const auto before = two.Bytes();
  EXPECT_EQ(Depth(two.img(), rgb.img()), -1);
  EXPECT_EQ(two.Bytes(), before);
}

TEST(Convert, InPlaceAndOverlap) {
  std::mt19937 rng(63);
  // An image onto itself: read from a copy, unchanged.
  TestImage img(TYP_REAL32, 21, 5, 2);
  img.FillRandom(rng);
  const auto before = img.Bytes();
  ASSERT_EQ((piximg::Convert<real32_t, real32_t>(img.img(), img.img())), 0);
  EXPECT_EQ(img.Bytes(), before);
  // Bytes written over the first bytes of each of their own 16-bit rows.
  TestImage words(TYP_UINT16, 19, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 19; ++x) SetSample(words.img(), y, x, 0, 250 + 3 * x + y);
  PixImg bytes = words.img();
  bytes.scalar_type = TYP_UINT8;
  ASSERT_EQ((piximg::Convert<std::uint8_t, std::uint16_t>(bytes, words.img())), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 19; ++x) {
      const unsigned v = 250 + 3 * x + y;
      EXPECT_EQ(GetSample(bytes, y, x, 0), v > 255 ? 255u : v);
    }
  // The source's memory shifted by one row: refused, nothing written.
  TestImage grey(TYP_UINT8, 16, 6, 1);
  grey.FillRandom(rng);
  PixImg up = grey.img(), down = grey.img();
  up.height = down.height = 5;
  down.p_zero_line = RowPtr(grey.img(), 1);
  const auto grey_before = grey.Bytes();
  EXPECT_EQ((piximg::ConvertDepth<std::uint8_t, std::uint8_t>(down, up)), -1);
  EXPECT_EQ(grey.Bytes(), grey_before);
}

TEST(Convert, Refusals) {
  TestImage u8(TYP_UINT8, 8, 4, 1), f32(TYP_REAL32, 8, 4, 1), f32_3(TYP_REAL32, 8, 4, 3);
  TestImage narrow(TYP_REAL32, 7, 4, 1), shorter(TYP_REAL32, 8, 3, 1), u16(TYP_UINT16, 8, 4, 1);
  PixImg unallocated = f32.img();
  unallocated.p_zero_line = nullptr;
  const auto before = f32.Bytes();
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(unallocated, u8.img())), -1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(f32.img(), unallocated)), -1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(f32.img(), u16.img())), -1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint16_t>(u8.img(), u16.img())), -1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(f32_3.img(), u8.img())), -1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(narrow.img(), u8.img())), -1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(shorter.img(), u8.img())), -1);
  EXPECT_EQ(f32.Bytes(), before);
  TestImage empty_src(TYP_UINT8, 0, 4, 1), empty_dst(TYP_REAL32, 0, 4, 1);
  EXPECT_EQ((piximg::Convert<real32_t, std::uint8_t>(empty_dst.img(), empty_src.img())), 0);
  EXPECT_TRUE(empty_dst.CanariesIntact());
}

}  // namespace
