// The QVR compensation helper on a simulated camera of product 0x0806: maps
// built per light, stored as three records in the EEPROM block, read back
// once after reopening; light modes without a processor and bad settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

namespace fs = std::filesystem;

using QvrTest = CalibrationTest;
constexpr int32_t kId = 0x1234;
constexpr uint32_t kBlock = 0xB00;

SimOptions Qvr() {
  SimOptions options;
  options.pid = 0x0806;
  options.target.shown = true;
  options.target.tile = {150, 150, 150, 150};
  options.target.depth = 0.06;
  return options;
}

std::vector<uint8_t> Frame(int32_t compensate) {
  std::vector<uint8_t> frame(static_cast<size_t>(GetHRes(kId)) * GetVRes(kId));
  EXPECT_EQ(GetImageLive(kId, frame.data(), compensate), 0);
  return frame;
}

int Spread(const std::vector<uint8_t>& frame) {
  const auto [low, high] = std::minmax_element(frame.begin(), frame.end());
  return *high - *low;
}

// Page reads (0xE4) inside the helper's block.
size_t BlockReads(SimCamera& camera) {
  size_t n = 0;
  for (const auto& c : camera.CommandsWithCode(0xE4)) {
    const uint32_t address = static_cast<uint32_t>(c[1]) << 16 | c[2] << 8 | c[3];
    if (address >= kBlock && address < kBlock + 0x10000) ++n;
  }
  return n;
}

void CalibrateLights(std::initializer_list<int32_t> lights) {
  for (int32_t light : lights) {
    ASSERT_EQ(SetLightMode(kId, light), 0);
    ASSERT_EQ(CalibrateCurMode(kId, L""), 0) << light;
  }
}

void Reopen() {
  ASSERT_EQ(CloseAllCameras(), 0);
  ASSERT_EQ(OpenAllCameras(), 0);
}

uint16_t Le16(const std::vector<uint8_t>& b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

TEST_F(QvrTest, ThreeCalibratedLightsBecomeThreeRecords) {
  std::shared_ptr<SimCamera> camera = OpenOne(Qvr());
  CalibrateLights({1, 2, 3});
  EXPECT_TRUE(fs::is_empty(work_));  // the helper keeps its maps in memory
  camera->ClearCommands();
  EXPECT_EQ(WriteIPCalibrationToEEPROM(kId), -1);  // no factory access
  EXPECT_TRUE(camera->CommandsWithCode(0xE5).empty());

  ASSERT_EQ(SetAccessKey(90573), 0);
  const auto before = std::chrono::system_clock::now();
  ASSERT_EQ(WriteIPCalibrationToEEPROM(kId), 0);
  const uint32_t records[3] = {2838, 18343, 33848};
  for (int light = 1; light <= 3; ++light) {
    const std::vector<uint8_t> head = camera->EepromBytes(records[light - 1], 17);
    EXPECT_EQ(Le16(head), 15505);
    EXPECT_EQ(head[2], 1);
    EXPECT_EQ(head[3], light);
    EXPECT_EQ(head[4], 2);
    EXPECT_EQ(head[5], 7);
    EXPECT_EQ(head[6], 16);  // the camera's black level
  }
  EXPECT_EQ(camera->EepromBytes(kBlock, 14), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xEE, 0, 0, 0, 0}));
  EXPECT_EQ(camera->EepromByte(49353), 0xFF);  // behind the last record
  uint64_t stamp = 0;
  ASSERT_EQ(GetLCTimeStamp(kId, &stamp), 0);
  const auto seconds = [](auto t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  EXPECT_GE(static_cast<int64_t>(stamp), seconds(before));
  EXPECT_LE(static_cast<int64_t>(stamp), seconds(std::chrono::system_clock::now()));

  // Nothing changed since: nothing is written.
  camera->ClearCommands();
  EXPECT_EQ(WriteIPCalibrationToEEPROM(kId), 0);
  EXPECT_TRUE(camera->CommandsWithCode(0xE5).empty());
}

TEST_F(QvrTest, ReopenedCameraReadsTheBlockOnceOnItsFirstCompensatedFrame) {
  std::shared_ptr<SimCamera> camera = OpenOne(Qvr());
  CalibrateLights({1, 2, 3});
  ASSERT_EQ(SetAccessKey(90573), 0);
  ASSERT_EQ(WriteIPCalibrationToEEPROM(kId), 0);
  Reopen();
  ASSERT_EQ(SetLightMode(kId, 2), 0);
  const std::vector<uint8_t> raw = Frame(0);
  camera->ClearCommands();
  const std::vector<uint8_t> first = Frame(1);
  EXPECT_EQ(BlockReads(*camera), 1130u);  // 65536 bytes in pages of 58
  EXPECT_LT(Spread(first), Spread(raw) / 3);  // the stored map flattens the frame
  camera->ClearCommands();
  EXPECT_EQ(Frame(1), first);
  EXPECT_EQ(BlockReads(*camera), 0u);
}

TEST_F(QvrTest, BlockWithoutCalibrationIsReadOnceAndChangesNoFrame) {
  for (bool wrong_magic : {false, true}) {
    std::shared_ptr<SimCamera> camera = bus_->Add(Qvr());
    if (wrong_magic) camera->SetEepromBytes(kBlock, {0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0x01});
    ASSERT_EQ(OpenAllCameras(), 0);
    ASSERT_EQ(SetLightMode(kId, 1), 0);
    uint64_t stamp = 0;
    ASSERT_EQ(GetLCTimeStamp(kId, &stamp), 0);
    EXPECT_EQ(stamp, ~uint64_t{0});
    const std::vector<uint8_t> raw = Frame(0);
    camera->ClearCommands();
    EXPECT_EQ(Frame(1), raw);  // the blank maps: level 1 everywhere
    EXPECT_EQ(BlockReads(*camera), 1130u);
    camera->ClearCommands();
    EXPECT_EQ(Frame(1), raw);
    EXPECT_EQ(BlockReads(*camera), 0u);
    ASSERT_EQ(CloseAllCameras(), 0);
    bus_ = std::make_shared<SimUsb>();
    vorn::SetUsbBackend(bus_);
  }
}

TEST_F(QvrTest, LightModeWithoutAProcessor) {
  std::shared_ptr<SimCamera> camera = OpenOne(Qvr());
  ASSERT_EQ(SetLightMode(kId, 0), 0);
  const std::vector<uint8_t> raw = Frame(0);
  EXPECT_EQ(Frame(1), raw);
  EXPECT_EQ(CalibrateCurMode(kId, L""), 101);
  ASSERT_EQ(SetAccessKey(90573), 0);
  EXPECT_EQ(WriteIPCalibrationToEEPROM(kId), 12);  // no helper was ever needed
  EXPECT_EQ(WriteIPCalibrationToEEPROM(0x999), 4);
}

TEST_F(QvrTest, InvalidBlurSettingRefusesTheCalibration) {
  std::shared_ptr<SimCamera> camera = OpenOne(Qvr());
  ASSERT_EQ(SetLightMode(kId, 1), 0);
  ::setenv("KR_QELA_HORIZONTAL_BLUR", "abc", 1);
  EXPECT_EQ(CalibrateCurMode(kId, L""), 101);
  ::unsetenv("KR_QELA_HORIZONTAL_BLUR");
  // The blank map stays, and nothing counts as changed.
  const std::vector<uint8_t> raw = Frame(0);
  EXPECT_EQ(Frame(1), raw);
  ASSERT_EQ(SetAccessKey(90573), 0);
  camera->ClearCommands();
  EXPECT_EQ(WriteIPCalibrationToEEPROM(kId), 0);
  EXPECT_TRUE(camera->CommandsWithCode(0xE5).empty());
}

TEST_F(QvrTest, FailedEepromWriteIsReportedAndLeavesTheHeader) {
  std::shared_ptr<SimCamera> camera = OpenOne(Qvr());
  CalibrateLights({2});
  ASSERT_EQ(SetAccessKey(90573), 0);
  camera->Refuse(0xE5);
  EXPECT_EQ(WriteIPCalibrationToEEPROM(kId), 12);
  EXPECT_EQ(camera->EepromBytes(kBlock + 8, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(QvrTest, FrameSizeChangeResizesTheMapForEachFrame) {
  std::shared_ptr<SimCamera> camera = OpenOne(Qvr());
  CalibrateLights({3});
  ASSERT_EQ(SetFrameSizeMode(kId, 1, 3), 0);
  ASSERT_EQ(GetHRes(kId), 640);
  const std::vector<uint8_t> raw = Frame(0);
  const std::vector<uint8_t> compensated = Frame(1);
  EXPECT_LT(Spread(compensated), Spread(raw) / 3);
}

}  // namespace
}  // namespace vorn_test
