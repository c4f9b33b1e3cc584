// The plain-code channel reduction: the worked pixels of every code, random
// images of every type and of 2 to 5 channels against per-pixel references,
// one-row and one-column images, and refusals with the destination intact.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/record.h"
#include "piximg/reduce_channels.h"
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

// ---- per-pixel references -----------------------------------------------------

// Largest minus smallest as the saturating (8/16-bit signed), wrapping
// (32/64-bit) or exact (unsigned, real) difference.
template <typename T>
T SpreadRef(T hi, T lo) {
  if constexpr (std::is_floating_point_v<T> || std::is_unsigned_v<T>) {
    return static_cast<T>(hi - lo);
  } else if constexpr (sizeof(T) <= 2) {
    const int d = hi - lo;
    return static_cast<T>(d > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : d);
  } else {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(hi) - static_cast<U>(lo));
  }
}

template <typename T>
T Reduce(const std::vector<T>& xs, int op) {
  T lo = xs[0], hi = xs[0];
  for (T x : xs) {
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  switch (op) {
    case COOP_MIN: return lo;
    case COOP_MAX: return hi;
    case COOP_ADF: return SpreadRef(hi, lo);
    // Three 64-bit samples average exactly, more in single precision.
    default: return MeanRef(xs, xs.size() != 3);
  }
}

TEST(ReduceImageChannels, EveryTypeAndCodeMatchesTheReference) {
  std::mt19937 rng(51);
  const int sizes[][2] = {{17, 9}, {1, 6}, {6, 1}, {40, 3}};
  ForBothVectorPaths([&] {
    ForEachTypedType([&](auto sample) {
      using T = decltype(sample);
      const int type = kPixTypeOf<T>;
      for (const auto& s : sizes)
        for (int n : {2, 3, 4, 5})
          for (int op : {COOP_MIN, COOP_MAX, COOP_ADF, COOP_AVE}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", " << s[0] << "x" << s[1]
                                              << ", " << n << " ch, op " << op);
            TestImage src(type, s[0], s[1], n, Layout::kBottomUp);
            TestImage dst(type, s[0], s[1], 1);
            for (int y = 0; y < s[1]; ++y)
              for (int x = 0; x < s[0]; ++x)
                for (int c = 0; c < n; ++c) Set<T>(src.img(), y, x, c, FiniteSpecialSample<T>(rng));
            const auto before = src.Bytes();
            ASSERT_EQ(ReduceImageChannels(&dst.img(), &src.img(), op), 0);
            for (int y = 0; y < s[1]; ++y)
              for (int x = 0; x < s[0]; ++x) {
                std::vector<T> xs;
                for (int c = 0; c < n; ++c) xs.push_back(Get<T>(src.img(), y, x, c));
                ASSERT_TRUE(SameBits(Get<T>(dst.img(), y, x, 0), Reduce(xs, op)))
                    << "(" << y << ", " << x << ")";
              }
            EXPECT_TRUE(dst.CanariesIntact());
            EXPECT_EQ(src.Bytes(), before);
          }
    });
  });
}

template <typename T>
T ReducePixel(int type, const std::vector<T>& pixel, int op) {
  const int n = static_cast<int>(pixel.size());
  TestImage src(type, 1, 1, n), dst(type, 1, 1, 1);
  for (int c = 0; c < n; ++c) Set<T>(src.img(), 0, 0, c, pixel[c]);
  EXPECT_EQ(ReduceImageChannels(&dst.img(), &src.img(), op), 0);
  return Get<T>(dst.img(), 0, 0, 0);
}

TEST(ReduceImageChannels, WorkedPixels) {
  using u8 = std::uint8_t;
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {1, 2}, COOP_AVE), 2);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {0, 0, 1}, COOP_AVE), 0);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {0, 1, 1}, COOP_AVE), 1);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {1, 1, 1, 2}, COOP_AVE), 1);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {1, 1, 2, 2}, COOP_AVE), 2);
  EXPECT_EQ(ReducePixel<std::int8_t>(TYP_INT8, {-1, -2}, COOP_AVE), -2);
  EXPECT_EQ(ReducePixel<std::int8_t>(TYP_INT8, {1, 2}, COOP_AVE), 2);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {10, 200, 30}, COOP_MIN), 10);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {10, 200, 30}, COOP_MAX), 200);
  EXPECT_EQ(ReducePixel<u8>(TYP_UINT8, {10, 200, 30}, COOP_ADF), 190);
  EXPECT_EQ(ReducePixel<std::int16_t>(TYP_INT16, {-5, 7}, COOP_ADF), 12);
  EXPECT_EQ(ReducePixel<std::int8_t>(TYP_INT8, {127, -128}, COOP_ADF), 127);
  EXPECT_EQ(ReducePixel<real32_t>(TYP_REAL32, {0.5f, 1.0f}, COOP_AVE), 0.75f);
  EXPECT_EQ(ReducePixel<real32_t>(TYP_REAL32, {0.5f, 1.0f}, COOP_ADF), 0.5f);
  // 64-bit, three channels: the exact nearest value, beyond single precision.
  EXPECT_EQ(ReducePixel<std::uint64_t>(TYP_UINT64, {16777217, 16777217, 16777217}, COOP_AVE),
            16777217u);
}

// A one-channel source is copied whatever the code, also codes that mean nothing.
TEST(ReduceImageChannels, OneChannelIsCopied) {
  std::mt19937 rng(52);
  ForEachTypedType([&](auto sample) {
    const int type = kPixTypeOf<decltype(sample)>;
    for (int op : {int{COOP_AVE}, int{COOP_ADD}, 0, 99}) {
      TestImage src(type, 9, 4, 1), dst(type, 9, 4, 1, Layout::kBottomUp);
      src.FillRandom(rng);
      ASSERT_EQ(ReduceImageChannels(&dst.img(), &src.img(), op), 0);
      EXPECT_TRUE(SameSamples(dst.img(), src.img()));
      EXPECT_TRUE(dst.CanariesIntact());
    }
  });
}

TEST(ReduceImageChannels, RefusalsLeaveTheDestination) {
  std::mt19937 rng(53);
  TestImage rgb(TYP_UINT8, 8, 5, 3), grey(TYP_UINT8, 8, 5, 1), rgb_dst(TYP_UINT8, 8, 5, 3);
  TestImage narrow(TYP_UINT8, 7, 5, 1), i8(TYP_INT8, 8, 5, 1);
  TestImage half(TYP_REAL16, 8, 5, 1), half3(TYP_REAL16, 8, 5, 3);
  TestImage bits(TYP_UINT1, 8, 5, 1), bits_dst(TYP_UINT1, 8, 5, 1);
  for (TestImage* t : {&rgb, &grey, &half, &half3, &bits}) t->FillRandom(rng);
  PixImg unallocated = grey.img();
  unallocated.p_zero_line = nullptr;
  TestImage half_dst(TYP_REAL16, 8, 5, 1);
  const struct {
    const char* what;
    PixImg* dst;
    const PixImg* src;
    int op;
    int code;
  } cases[] = {
      {"null destination", nullptr, &rgb.img(), COOP_AVE, -1},
      {"null source", &grey.img(), nullptr, COOP_AVE, -1},
      {"destination not allocated", &unallocated, &rgb.img(), COOP_AVE, -1},
      {"three-channel destination", &rgb_dst.img(), &rgb.img(), COOP_AVE, -1},
      {"narrower destination", &narrow.img(), &rgb.img(), COOP_MAX, -1},
      {"another type", &i8.img(), &rgb.img(), COOP_MIN, -1},
      {"COOP_ADD", &grey.img(), &rgb.img(), COOP_ADD, -3},
      {"unknown code", &grey.img(), &rgb.img(), 42, -3},
      {"half precision, one channel", &half_dst.img(), &half.img(), COOP_AVE, -3},
      {"half precision, three channels", &half_dst.img(), &half3.img(), COOP_MAX, -3},
      {"one-bit samples", &bits_dst.img(), &bits.img(), COOP_AVE, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto g = grey.Bytes(), d = rgb_dst.Bytes(), h = half_dst.Bytes(), b = bits_dst.Bytes();
    EXPECT_EQ(ReduceImageChannels(c.dst, c.src, c.op), c.code);
    EXPECT_EQ(grey.Bytes(), g);
    EXPECT_EQ(rgb_dst.Bytes(), d);
    EXPECT_EQ(half_dst.Bytes(), h);
    EXPECT_EQ(bits_dst.Bytes(), b);
  }
}

// ReduceInterleavedRows on its own: rows in groups of n.
TEST(ReduceInterleavedRows, CombinesEachGroup) {
  TestImage src(TYP_INT16, 3, 6, 1), dst(TYP_INT16, 3, 2, 1), rgb(TYP_INT16, 3, 2, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 3; ++x) Set<std::int16_t>(src.img(), y, x, 0, static_cast<std::int16_t>(y * 10 - x));
  ASSERT_EQ(ReduceInterleavedRows(&dst.img(), &src.img(), 3, BIOP_MAX), 0);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(Get<std::int16_t>(dst.img(), 0, x, 0), 20 - x);
    EXPECT_EQ(Get<std::int16_t>(dst.img(), 1, x, 0), 50 - x);
  }
  EXPECT_EQ(ReduceInterleavedRows(&dst.img(), &src.img(), 1, BIOP_MAX), -1);
  EXPECT_EQ(ReduceInterleavedRows(&rgb.img(), &src.img(), 3, BIOP_MAX), -1);
  EXPECT_EQ(ReduceInterleavedRows(&dst.img(), &src.img(), 3, 11), -3);  // MergeImage's code
}

}  // namespace
