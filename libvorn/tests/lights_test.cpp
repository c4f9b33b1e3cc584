// Light modes, frame-size modes, LEDs, flips, offsets and the master mode.

#include <gtest/gtest.h>

#include "libvorn/camera_table.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

using LightTest = VornTest;
constexpr int32_t kId = 0x1234;

TEST_F(LightTest, LightModeAboveTheCountSelectsNoneButSwitchesTheRequestedLeds) {
  SimOptions options;
  options.modes = {SimMode{320, 242, 0, 0xC1, 100, 16, 2, 1}};
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  EXPECT_EQ(SetLightMode(kId, 3), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x26).back()[3], 0);
  const auto leds = camera->CommandsWithCode(0x2C).back();
  EXPECT_EQ(leds[1], 1);
  EXPECT_EQ(leds[3], 2);
  uint8_t light = 9;
  EXPECT_EQ(GetLightMode(kId, &light), 0);
  EXPECT_EQ(light, 0);
  EXPECT_EQ(SetLightMode(kId, 2), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x2C).back()[3], 1);
  EXPECT_EQ(SetLightMode(kId, 1), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x2C).back()[3], 0);  // infrared: no LED set
  EXPECT_EQ(SetLightMode(kId, -1), 0);
  EXPECT_EQ(camera->LightMode(), 0);
}

TEST_F(LightTest, LightChangeDiscardsAtLeastTwoFrames) {
  SimOptions options;
  options.modes = {SimMode{320, 242, 0, 0xC1, 1, 16, 3, 1}};
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  camera->HoldFrames(true);
  ASSERT_EQ(OpenAllCameras(), 0);
  std::vector<uint8_t> frame(FrameBytes(kId));
  camera->ReleaseFrames(2);
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ReadStamp(frame.data()).counter, 1u);
  ASSERT_EQ(SetLightMode(kId, 3), 0);
  camera->ReleaseFrames(3);
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  const FrameStamp stamp = ReadStamp(frame.data());
  EXPECT_EQ(stamp.counter, 4u);  // frames 2 and 3 discarded
  EXPECT_EQ(stamp.light, 3);
  camera->HoldFrames(false);
}

TEST_F(LightTest, FrameSizeChangeTakesTheNewGeometryAndRestartsTheThread) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  std::vector<uint8_t> first(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, first.data(), 0), 0);  // the first thread streams
  camera->ClearCommands();
  ASSERT_EQ(SetFrameSizeMode(kId, 1, 2), 0);
  EXPECT_EQ(GetHRes(kId), 640);  // 800 bytes of packed pixels
  EXPECT_EQ(GetVRes(kId), 480);
  uint8_t pattern = 0;
  EXPECT_EQ(GetPatternType(kId, &pattern), 0);
  EXPECT_EQ(pattern, 0xC4);
  int32_t mode = 0;
  EXPECT_EQ(GetFrameSizeMode(kId, &mode), 0);
  EXPECT_EQ(mode, 1);
  uint8_t light = 0;
  EXPECT_EQ(GetLightMode(kId, &light), 0);
  EXPECT_EQ(light, 1);  // the light argument only chose the LEDs
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  EXPECT_EQ(ReadStamp(frame.data()).mode, 1);
  const auto select = camera->CommandsWithCode(0x44).back();
  EXPECT_EQ(select[3], 1);
  EXPECT_EQ(select[4], 2);
  EXPECT_EQ(camera->CommandsWithCode(0x2C).back()[3], 1);
  // The old thread stopped streaming and a new one started it again.
  const auto stream = camera->CommandsWithCode(0x21);
  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(stream[0][1], 0x00);
  EXPECT_EQ(stream[1][1], 0x5C);
}

TEST_F(LightTest, UnusableGeometryAfterAModeChangeLeavesTheThreadStopped) {
  settings_.timing.frame_wait = std::chrono::milliseconds(200);
  vorn::SetSettings(settings_);
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->SetMode(1, SimMode{2000, 242, 2, 0xC1, 100, 16, 3, 1});
  EXPECT_EQ(SetFrameSizeMode(kId, 1, 0), 101);
  EXPECT_EQ(GetHRes(kId), 0);
  int32_t mode = 9;
  EXPECT_EQ(GetFrameSizeMode(kId, &mode), 0);
  EXPECT_EQ(mode, 0);
  std::vector<uint8_t> frame(320 * 240);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 9);
  // A good mode brings the camera back.
  EXPECT_EQ(SetFrameSizeMode(kId, 0, 0), 0);
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
}

TEST_F(LightTest, ThreadThatDoesNotStopGives9) {
  settings_.timing.thread_handshake = std::chrono::milliseconds(100);
  vorn::SetSettings(settings_);
  std::shared_ptr<SimCamera> camera = OpenOne();
  std::vector<uint8_t> frame(FrameBytes(kId));
  ASSERT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
  camera->BlockReads(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SetFrameSizeMode(kId, 1, 0), 9);
  camera->BlockReads(false);
  // Once the old thread ended, the change goes through.
  EXPECT_EQ(SetFrameSizeMode(kId, 1, 0), 0);
  frame.resize(FrameBytes(kId));
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);
}

TEST_F(LightTest, LedBrightnessStoredForTheLight) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  ASSERT_EQ(SetLightMode(kId, 2), 0);
  EXPECT_EQ(SetLedBrightness(kId, 0, 100, 1), 0);
  EXPECT_EQ(camera->EepromBytes(0x1F8, 8), std::vector<uint8_t>(8, 100));
  auto sent = camera->CommandsWithCode(0x50).back();
  EXPECT_EQ(sent[2], 0xCF);
  EXPECT_EQ(sent[3], 100);
  EXPECT_EQ(SetLedBrightness(kId, 3, 7, 1), 0);
  EXPECT_EQ(camera->EepromByte(0x1FA), 7);
  uint8_t set[8];
  EXPECT_EQ(GetLightSet(kId, set), 0);
  EXPECT_EQ(std::vector<uint8_t>(set, set + 8), (std::vector<uint8_t>{100, 100, 7, 100, 100, 100, 100, 100}));
  const uint8_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(SetLedsBrightness(kId, values), 0);
  sent = camera->CommandsWithCode(0x50).back();
  EXPECT_EQ((std::vector<int>(sent.begin() + 2, sent.begin() + 11)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(SetLightMode(kId, 1), 0);
  EXPECT_EQ(SetLedBrightness(kId, 1, 9, 1), 0);
  EXPECT_EQ(camera->EepromByte(0x1D8), 9);
}

TEST_F(LightTest, BrightnessRefusals) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->ClearCommands();
  EXPECT_EQ(SetLedBrightness(kId, 9, 100, 0), 101);
  ASSERT_EQ(SetLightMode(kId, 3), 0);
  camera->ClearCommands();
  uint8_t set[8];
  const uint8_t values[8] = {};
  EXPECT_EQ(SetLedBrightness(kId, 1, 100, 1), 101);
  EXPECT_EQ(SetLedsBrightness(kId, values), 101);
  EXPECT_EQ(GetLightSet(kId, set), 101);
  EXPECT_TRUE(camera->Commands().empty());
}

TEST_F(LightTest, FlipsKeepTheOtherMirrorAndFollowThePattern) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(SetHFlip(kId, 1, 0), 0);
  EXPECT_EQ(SetVFlip(kId, 1, 1), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x51).back()[4], 3);
  EXPECT_EQ(camera->EepromByte(0x118), 3);
  EXPECT_EQ(GetHFlip(kId), 1);
  EXPECT_EQ(GetVFlip(kId), 1);
  uint8_t pattern = 0;
  EXPECT_EQ(GetPatternType(kId, &pattern), 0);
  EXPECT_EQ(pattern, 0xC4);  // both mirrors: C1 becomes C4
  // The stored flips come back at the next open.
  ASSERT_EQ(CloseAllCameras(), 0);
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(GetHFlip(kId), 1);
  EXPECT_EQ(GetVFlip(kId), 1);
}

TEST_F(LightTest, ProductWithoutFlips) {
  SimOptions options;
  options.pid = 0x0807;
  OpenOne(options);
  EXPECT_EQ(SetHFlip(kId, 1, 0), 12);
  EXPECT_EQ(GetHFlip(kId), 0);
}

TEST_F(LightTest, OffsetsAreSignedBytes) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(SetRowOffset(kId, -3, 1), 0);
  EXPECT_EQ(camera->EepromByte(0x11E), 0xFD);
  EXPECT_EQ(camera->CommandsWithCode(0x51).back()[1], 0x06);
  int32_t offset = 0;
  EXPECT_EQ(GetRowOffset(kId, &offset), 0);
  EXPECT_EQ(offset, -3);
  EXPECT_EQ(SetColumnOffset(kId, 127, 1), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x51).back()[1], 0x0A);
  EXPECT_EQ(GetColumnOffset(kId, &offset), 0);
  EXPECT_EQ(offset, 127);
  EXPECT_EQ(SetMasterMode(kId, 2), 0);
  uint8_t master = 0;
  EXPECT_EQ(GetMasterMode(kId, &master), 0);
  EXPECT_EQ(master, 2);
  EXPECT_EQ(camera->EepromByte(0x10F), 2);
}

TEST_F(LightTest, LedStateAndUnknownIds) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(SetLed(kId, 0x105), 0);
  const auto sent = camera->CommandsWithCode(0x2C).back();
  EXPECT_EQ(sent[1], 0);
  EXPECT_EQ(sent[3], 5);
  EXPECT_EQ(SetLed(9, 1), 4);
  EXPECT_EQ(SetLightMode(9, 1), 4);
  EXPECT_EQ(SetFrameSizeMode(9, 1, 1), 4);
  EXPECT_EQ(SetCOMB(9, 1, 1), 4);
  EXPECT_EQ(SetAutoWhiteBalance(kId, 1), 12);  // 0x0803 has no automatic balance
}

}  // namespace
}  // namespace vorn_test
