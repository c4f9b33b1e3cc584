// The light-compensation map routines: building a map from a calibration
// frame, the box blur, resampling and the compensation itself, whose vector
// path must give the per-pixel formula's bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "libvorn/light_compensation.h"

namespace vorn_test {
namespace {

using vorn::lc_data_t;

lc_data_t Entry(uint32_t w, uint32_t h, uint16_t map_value, uint8_t mean) {
  lc_data_t entry;
  EXPECT_TRUE(entry.Allocate(w, h));
  for (size_t i = 0; i < size_t{w} * h; ++i) entry.map[i] = map_value;
  entry.mean = mean;
  entry.loaded = true;
  return entry;
}

TEST(LightCompens, BlackLevelAndSaturation) {
  struct Case {
    uint8_t in;
    uint16_t map;
    uint8_t expected;
    const char* shows;
  };
  const Case cases[] = {
      {80, 128 * 256, 80, "16 + 128 x 64 / 128 + 0.5"},
      {10, 128 * 256, 16, "below the black level: the black level"},
      {255, 128 * 256, 255, "16 + 239 = 255"},
      {17, 0, 255, "a map value of 0 counts as 0.1 and saturates"},
      {16, 0, 16, "nothing above black over a zero map"},
      {144, 64 * 256, 255, "twice the mean level is capped"},
  };
  for (const Case& c : cases) {
    lc_data_t entry = Entry(1, 1, c.map, 128);
    for (auto* compensate : {&vorn::lightCompens, &vorn::lightCompensPlain}) {
      uint8_t frame[1] = {c.in};
      compensate(frame, &entry, 1, 1, 16);
      EXPECT_EQ(frame[0], c.expected) << c.shows;
    }
  }
}

TEST(LightCompens, NoMapEmptyFrameOrAnotherSizeLeaveTheFrame) {
  std::vector<uint8_t> frame(64), original;
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 3);
  original = frame;
  lc_data_t entry = Entry(8, 8, 300, 100);
  entry.map.reset();
  vorn::lightCompens(frame.data(), &entry, 8, 8, 2);
  EXPECT_EQ(frame, original);
  lc_data_t other = Entry(8, 8, 300, 100);
  vorn::lightCompens(frame.data(), &other, 16, 4, 2);  // the same bytes, another frame size
  vorn::lightCompens(frame.data(), &other, 0, 8, 2);
  vorn::lightCompens(frame.data(), nullptr, 8, 8, 2);
  EXPECT_EQ(frame, original);
}

TEST(LightCompens, VectorPathGivesThePerPixelBytes) {
  std::mt19937 rng(11);
  // Every map value against every frame byte, for means and black levels
  // that reach the saturation, the black level and the closest roundings.
  const uint32_t w = 256, h = 256;
  lc_data_t entry = Entry(w, h, 0, 0);
  for (uint32_t i = 0; i < w * h; ++i) entry.map[i] = static_cast<uint16_t>(i);
  for (uint8_t black : {0, 16}) {
    for (uint8_t mean : {1, 37, 128, 255}) {
      entry.mean = mean;
      for (int value = 0; value < 256; ++value) {
        std::vector<uint8_t> frame(size_t{w} * h, static_cast<uint8_t>(value));
        std::vector<uint8_t> plain = frame;
        vorn::lightCompens(frame.data(), &entry, w, h, black);
        vorn::lightCompensPlain(plain.data(), &entry, w, h, black);
        ASSERT_EQ(frame, plain) << "black " << int{black} << " mean " << int{mean} << " byte " << value;
      }
    }
  }
  for (uint32_t odd : {1u, 15u, 17u, 33u}) {
    lc_data_t entry = Entry(odd, 3, 0, 77);
    for (uint32_t i = 0; i < odd * 3; ++i) entry.map[i] = static_cast<uint16_t>(rng() % 3 == 0 ? 0 : rng());
    std::vector<uint8_t> frame(odd * 3);
    for (uint8_t& v : frame) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> plain = frame;
    vorn::lightCompens(frame.data(), &entry, odd, 3, 5);
    vorn::lightCompensPlain(plain.data(), &entry, odd, 3, 5);
    ASSERT_EQ(frame, plain) << odd;
  }
}

TEST(TransformModeCalibration, CheckerboardLessBlackInBothPixelsOfAPair) {
  // Row 0 of 0xC1 takes the odd columns, row 1 the even ones.
  lc_data_t entry;
  ASSERT_TRUE(entry.Allocate(4, 2));
  const uint8_t frame[8] = {99, 10, 99, 16, 17, 99, 200, 99};
  std::copy(frame, frame + 8, entry.raw.get());
  ASSERT_EQ(vorn::transformModeCalibration(&entry, 4, 2, 0xC1, 16, false, 0), 0);
  const uint8_t expected[8] = {16, 16, 0, 0, 1, 1, 184, 184};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(entry.raw[i], expected[i]) << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(entry.map[i], expected[i] * 256) << i;
  EXPECT_EQ(entry.mean, static_cast<uint8_t>(2.0 * (16 + 0 + 1 + 184) / 4 / 2 + 0.5));
}

TEST(TransformModeCalibration, PhaseOfThePatternCodes) {
  struct Case {
    uint8_t pattern;
    int row0_column;
  };
  for (const Case c : {Case{0xC1, 1}, Case{0xC2, 0}, Case{0xC3, 0}, Case{0xC4, 1}}) {
    lc_data_t entry;
    ASSERT_TRUE(entry.Allocate(2, 2));
    const uint8_t frame[4] = {10, 20, 30, 40};
    std::copy(frame, frame + 4, entry.raw.get());
    vorn::transformModeCalibration(&entry, 2, 2, c.pattern, 0, false, 0);
    EXPECT_EQ(entry.raw[0], frame[c.row0_column]) << std::hex << int{c.pattern};
    EXPECT_EQ(entry.raw[2], frame[2 + (1 - c.row0_column)]) << std::hex << int{c.pattern};
  }
  lc_data_t wrong;
  ASSERT_TRUE(wrong.Allocate(2, 2));
  EXPECT_EQ(vorn::transformModeCalibration(&wrong, 4, 2, 0xC1, 0, false, 0), -1);
}

// The box mean as defined: (2r + 1)^2 nearest-sample lookups per pixel, the
// lookups clamped for sizes below 2r + 1.
std::vector<uint16_t> DirectBlur(const std::vector<uint8_t>& src, int W, int H, int r) {
  std::vector<uint16_t> dst(src.size());
  auto lookup = [](int v, int n, int r) {
    const int c = static_cast<int>(static_cast<double>(static_cast<long long>(v) * n) / (n + 2 * r) + 0.5);
    return c < n ? c : n - 1;
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      long long s = 0;
      for (int a = 0; a <= 2 * r; ++a)
        for (int b = 0; b <= 2 * r; ++b) s += src[static_cast<size_t>(lookup(y + a, H, r)) * W + lookup(x + b, W, r)];
      dst[static_cast<size_t>(y) * W + x] =
          static_cast<uint16_t>(static_cast<double>(s) * 256 / (2 * r + 1) / (2 * r + 1) + 0.5);
    }
  return dst;
}

TEST(BlurToSixteenBits, EqualsTheDirectBoxMean) {
  std::mt19937 rng(5);
  for (const auto& [W, H, r] : {std::tuple{40, 30, 4}, std::tuple{64, 48, 14}, std::tuple{9, 5, 4},
                                std::tuple{3, 2, 14}, std::tuple{1, 1, 0}}) {
    std::vector<uint8_t> src(static_cast<size_t>(W) * H);
    for (uint8_t& v : src) v = static_cast<uint8_t>(rng());
    std::vector<uint16_t> dst(src.size());
    vorn::blur8bImgTo16b(src.data(), W, H, r, dst.data());
    ASSERT_EQ(dst, DirectBlur(src, W, H, r)) << W << "x" << H << " r " << r;
  }
  std::vector<uint8_t> flat(50 * 40, 100);
  std::vector<uint16_t> dst(flat.size());
  vorn::blur8bImgTo16b(flat.data(), 50, 40, 14, dst.data());
  EXPECT_EQ(dst, std::vector<uint16_t>(flat.size(), 25600));
}

TEST(ScaleMap, CornersEdgesAndCentre) {
  const uint16_t src[4] = {100, 201, 300, 1000};
  uint16_t dst[9];
  vorn::scaleBlur16bMap(src, 2, 2, dst, 3, 3);
  EXPECT_EQ(dst[0], 100);
  EXPECT_EQ(dst[2], 201);
  EXPECT_EQ(dst[6], 300);
  EXPECT_EQ(dst[8], 1000);
  EXPECT_EQ(dst[1], 151);  // (100 + 201) / 2 rounded
  EXPECT_EQ(dst[3], 200);
  EXPECT_EQ(dst[5], 601);  // (201 + 1000) / 2 rounded
  EXPECT_EQ(dst[7], 650);
  EXPECT_EQ(dst[4], 400);  // (100 + 201 + 300 + 1000) / 4 rounded
  // Reducing and enlarging: the last row and column never reach past the source.
  std::vector<uint16_t> big(320 * 240, 5000), small(32 * 22), back(320 * 240);
  vorn::scaleBlur16bMap(big.data(), 320, 240, small.data(), 32, 22);
  vorn::scaleBlur16bMap(small.data(), 32, 22, back.data(), 320, 240);
  EXPECT_EQ(back, big);
  uint16_t one[2];
  vorn::scaleBlur16bMap(src, 2, 2, one, 1, 2);  // a single column takes the first
  EXPECT_EQ(one[0], 100);
  EXPECT_EQ(one[1], 300);
}

TEST(WidenToSixteenBits, SeparateAndOverlappingBuffers) {
  std::vector<uint8_t> src(37);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint16_t> dst(src.size());
  vorn::conv8bImgTo16b(src.data(), 37, 1, dst.data());
  for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(dst[i], src[i] * 256);
  // In place: the bytes sit at the start of the sixteen-bit buffer.
  std::vector<uint16_t> shared(src.size());
  std::memcpy(shared.data(), src.data(), src.size());
  vorn::conv8bImgTo16b(reinterpret_cast<uint8_t*>(shared.data()), 37, 1, shared.data());
  EXPECT_EQ(shared, dst);
}

}  // namespace
}  // namespace vorn_test
