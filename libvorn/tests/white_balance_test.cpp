// White balance: the cell computations on frames built by hand, and the
// balancing sequence on a simulated camera looking at a tinted white target.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "libvorn/testing/vorn_fixture.h"
#include "libvorn/white_balance.h"

namespace vorn_test {
namespace {

using vorn::wbImgInfo;

// A frame whose 2 x 2 tiles all hold `tile` (row 0: tile[0], tile[1];
// row 1: tile[2], tile[3]).
std::vector<uint8_t> Tiled(int bpr, int rows, std::array<uint8_t, 4> tile) {
  std::vector<uint8_t> frame(static_cast<size_t>(bpr) * rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < bpr; ++x) frame[static_cast<size_t>(y) * bpr + x] = tile[(y & 1) * 2 + (x & 1)];
  return frame;
}

wbImgInfo Info(const std::vector<uint8_t>& frame, int bpr, int rows, uint8_t pattern, int black) {
  wbImgInfo info;
  vorn::wbPatternFlags(pattern, &info.gLine, &info.gb);
  info.bl = black;
  info.data = frame.data();
  info.bpr = bpr;
  info.w = bpr - 2;
  info.h = rows;
  return info;
}

TEST(WhiteBalanceMath, TintedCellsGiveTheGainsOfTheirRatios) {
  // Channel means 40, 80, 80, 60 over black level 0.
  const std::vector<uint8_t> frame = Tiled(64, 46, {40, 80, 80, 60});
  const wbImgInfo info = Info(frame, 64, 46, 0xC1, 0);
  EXPECT_GT(vorn::wbUsedCells(info), 0);
  double avg[4];
  vorn::wbCalcAverCs(info, avg);
  EXPECT_EQ((std::array<double, 4>{avg[0], avg[1], avg[2], avg[3]}), (std::array<double, 4>{40, 80, 80, 60}));
  EXPECT_EQ(vorn::wbFindBaseColor(info), 2);  // the first of the tied maxima
  double K[4];
  vorn::wbCalcAverKs(info, 2, K);
  EXPECT_DOUBLE_EQ(K[0], 2.0);
  EXPECT_DOUBLE_EQ(K[1], 1.0);
  EXPECT_DOUBLE_EQ(K[2], 1.0);
  EXPECT_DOUBLE_EQ(K[3], 80.0 / 60.0);
  uint32_t gains[4] = {7, 7, 7, 7};
  vorn::wbCalcGainsByImg(info, gains);
  EXPECT_EQ((std::array<uint32_t, 4>{gains[0], gains[1], gains[2], gains[3]}),
            (std::array<uint32_t, 4>{128, 7, 0, 43}));  // the base channel keeps its gain
}

TEST(WhiteBalanceMath, PatternCodesPermuteTheCell) {
  // E0, O0, E1, O1 = 10, 20, 30, 40.
  const std::vector<uint8_t> frame = Tiled(64, 46, {10, 20, 30, 40});
  struct Case {
    uint8_t pattern;
    std::array<double, 4> channels;
  };
  for (const Case& c : {Case{0xC1, {10, 20, 30, 40}}, Case{0xC2, {20, 10, 40, 30}}, Case{0xC3, {30, 40, 10, 20}},
                        Case{0xC4, {40, 30, 20, 10}}, Case{0x00, {10, 20, 30, 40}}}) {
    double avg[4];
    vorn::wbCalcAverCs(Info(frame, 64, 46, c.pattern, 0), avg);
    EXPECT_EQ((std::array<double, 4>{avg[0], avg[1], avg[2], avg[3]}), c.channels) << std::hex << int{c.pattern};
  }
}

TEST(WhiteBalanceMath, GainRule) {
  EXPECT_EQ(vorn::wbGetGainByK(2.0), 128);
  EXPECT_EQ(vorn::wbGetGainByK(1.0), 0);
  EXPECT_EQ(vorn::wbGetGainByK(0.5), 0);  // brighter than the base
  EXPECT_EQ(vorn::wbGetGainByK(NAN), 0);
  EXPECT_EQ(vorn::wbGetGainByK(4.0), 384);  // capped only when sent
  EXPECT_EQ(vorn::wbGetGainByK(1e300), 2147483647);
  const double K[4] = {0.5, 1.5, 3.0, 1.0};
  uint32_t gains[4] = {9, 9, 9, 9};
  vorn::wbCalcGainsByKs(0, K, gains);
  EXPECT_EQ((std::array<uint32_t, 4>{gains[0], gains[1], gains[2], gains[3]}), (std::array<uint32_t, 4>{0, 64, 256, 0}));
}

TEST(WhiteBalanceMath, ChannelAtOrBelowBlackAddsTheBaseValue) {
  const std::vector<uint8_t> frame = Tiled(64, 46, {40, 80, 10, 20});
  double K[4];
  vorn::wbCalcAverKs(Info(frame, 64, 46, 0xC1, 20), 2, K);
  EXPECT_DOUBLE_EQ(K[0], 60.0 / 20.0);
  EXPECT_DOUBLE_EQ(K[2], 60.0);  // 10 - 20 <= 0
  EXPECT_DOUBLE_EQ(K[3], 60.0);  // 20 - 20 <= 0
}

TEST(WhiteBalanceMath, FramesWithoutACentralCell) {
  // Five cell rows: 2 < i < 3 holds for no row.
  const std::vector<uint8_t> frame = Tiled(64, 8, {40, 80, 80, 60});
  const wbImgInfo info = Info(frame, 64, 8, 0xC1, 0);
  EXPECT_EQ(vorn::wbUsedCells(info), 0);
  EXPECT_EQ(vorn::wbFindBaseColor(info), 0);
}

using WhiteBalanceTest = VornTest;
constexpr int32_t kId = 0x1234;

// A camera (product 0x0805: black level 0, infrared light) looking at a
// white target whose channels come out as 40, 80, 80 and 60.
SimOptions TintedTarget() {
  SimOptions options;
  options.pid = 0x0805;
  options.modes = {SimMode{320, 242, 0, 0xC1, 100, 0, 3, 1}};
  options.target.shown = true;
  options.target.tile = {40, 80, 80, 60};
  return options;
}

TEST_F(WhiteBalanceTest, BalancingAppliesAndStoresTheGains) {
  std::shared_ptr<SimCamera> camera = OpenOne(TintedTarget());
  ASSERT_EQ(WhiteBalance(kId, 1), 0);
  EXPECT_EQ(camera->Gains(), (std::array<uint8_t, 4>{128, 0, 0, 43}));
  EXPECT_EQ(camera->EepromBytes(0x1D0, 4), (std::vector<uint8_t>{128, 0, 0, 43}));
  uint32_t g1 = 0, g2 = 0;
  int32_t g3 = 0, g4 = 0;
  ASSERT_EQ(GetWhiteBalance(kId, &g1, &g2, &g3, &g4), 0);
  EXPECT_EQ(g1, 128u);
  EXPECT_EQ(g4, 43);
  // The balanced scene: every channel at 80, all ratios 1.
  std::vector<uint8_t> rgb(static_cast<size_t>(GetHRes(kId)) * 3 * 240);
  ASSERT_EQ(GetRGBFrame2(kId, rgb.data(), false, false, false, 0, 0), 0);
  double state[4] = {};
  ASSERT_EQ(WBState(kId, state), 0);
  for (double k : state) EXPECT_DOUBLE_EQ(k, 1.0);
}

TEST_F(WhiteBalanceTest, LightModeZeroAppliesButStoresNothing) {
  std::shared_ptr<SimCamera> camera = OpenOne(TintedTarget());
  ASSERT_EQ(SetLightMode(kId, 0), 0);
  ASSERT_EQ(WhiteBalance(kId, 1), 0);
  EXPECT_EQ(camera->Gains(), (std::array<uint8_t, 4>{128, 0, 0, 43}));
  EXPECT_EQ(camera->EepromBytes(0x1D0, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST_F(WhiteBalanceTest, FrameWithoutCentralCellsIsRefusedBeforeTheGainsChange) {
  SimOptions options = TintedTarget();
  options.modes = {SimMode{320, 10, 0, 0xC1, 100, 0, 3, 1}};
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  camera->ClearCommands();
  EXPECT_EQ(WhiteBalance(kId, 1), 101);
  EXPECT_TRUE(camera->CommandsWithCode(0x52).empty());
  double state[4] = {5, 5, 5, 5};
  EXPECT_EQ(WBState(kId, state), 101);
  EXPECT_EQ(state[0], 5);
}

TEST_F(WhiteBalanceTest, UnknownIdsAndNoLibrary) {
  double state[4] = {5, 5, 5, 5};
  EXPECT_EQ(WBState(kId, state), 4);
  EXPECT_EQ(WhiteBalance(kId, 0), 4);
  EXPECT_EQ(SetWhiteBalance(kId, 1, 2, 3, 4, 0), 5);
  OpenOne(TintedTarget());
  EXPECT_EQ(WBState(0x999, state), 4);
  EXPECT_EQ(state[0], 5);
  EXPECT_EQ(SetWhiteBalance(0x999, 1, 2, 3, 4, 0), 4);
  EXPECT_EQ(GetWhiteBalance(kId, nullptr, nullptr, nullptr, nullptr), 101);
}

TEST_F(WhiteBalanceTest, SetWhiteBalanceStoresInTheSlotOfTheLight) {
  std::shared_ptr<SimCamera> camera = OpenOne(TintedTarget());
  ASSERT_EQ(SetLightMode(kId, 3), 0);
  ASSERT_EQ(SetWhiteBalance(kId, 1, 2, 3, 0x104, 1), 0);
  EXPECT_EQ(camera->EepromBytes(0x210, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  const auto sent = camera->CommandsWithCode(0x52).back();
  EXPECT_EQ(sent[1], 0);
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 3, sent.begin() + 7), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace vorn_test
