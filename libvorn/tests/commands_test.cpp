// The 64-byte command channel: echo and refusal codes, the byte layout of
// the register commands, buttons, the flash-drive conditions, and the
// answers given from the camera table.

#include <gtest/gtest.h>

#include "libvorn/commands.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

using CommandTest = VornTest;
constexpr int32_t kId = 0x1234;

std::array<uint8_t, 64> Last(SimCamera& camera, uint8_t code) {
  const auto all = camera.CommandsWithCode(code);
  return all.empty() ? std::array<uint8_t, 64>{} : all.back();
}

TEST(CommandsClosed, NotLoadedGives5AndUnknownQueriesGive0) {
  uint8_t block[64] = {0x43};
  EXPECT_EQ(SendCommand(kId, block), 5);
  EXPECT_EQ(SetReg(kId, block), 5);
  EXPECT_EQ(GetReg(kId, block), 5);
  EXPECT_EQ(SetCMOSRegister(kId, 1, 2, 3), 5);
  EXPECT_EQ(GetEEPROMRegister(kId, 1, block), 5);
  EXPECT_EQ(GetButtonStatus(kId, block), 5);
  EXPECT_EQ(CapacityMode(kId, 1), 5);
  EXPECT_EQ(EnableFlashDrive(kId, 1), 5);
  EXPECT_EQ(GetHRes(kId), 0);
  EXPECT_EQ(GetUSBMode(kId), 0);
  int32_t mode = 0;
  EXPECT_EQ(GetFrameSizeMode(kId, &mode), 5);
  EXPECT_EQ(InitEEPROM(), 5);
  int32_t a = 7, b = 7;
  EXPECT_EQ(PixelDebugRead(kId, 0, &a, &b), 5);
  EXPECT_EQ(a, 7);
}

TEST_F(CommandTest, EchoRefusalAndUnknownId) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  uint8_t block[64] = {};
  block[0] = 0x43;
  EXPECT_EQ(SendCommand(kId, block), 0);
  camera->Refuse(0x43);
  block[0] = 0x43;
  EXPECT_EQ(SendCommand(kId, block), 12);
  // 0xFC sent as a command is refused too: the reply's 0xFC means refusal.
  block[0] = 0xFC;
  EXPECT_EQ(SendCommand(kId, block), 12);
  camera->WrongEcho(0x28);
  EXPECT_EQ(CapacityMode(kId, 3), 1);
  camera->ClearCommands();
  block[0] = 0x43;
  EXPECT_EQ(SendCommand(0, block), 4);
  EXPECT_EQ(SendCommand(999, block), 4);
  EXPECT_TRUE(camera->CommandsWithCode(0x43).empty());
  EXPECT_EQ(SendCommand(kId, nullptr), 101);
}

TEST_F(CommandTest, TransferFailuresAreTriedThreeTimesAndPassedThrough) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  SetLogLevel(vorn::LOG_ERROR);
  camera->FailCommandTransfers(vorn::kUsbErrorIo);
  EXPECT_EQ(CapacityMode(kId, 1), vorn::kUsbErrorIo);
  camera->FailCommandTransfers(0);
  const std::string log = LogText();
  for (const char* line : {"SetReg Err -1 try 0", "SetReg Err -1 try 1", "SetReg Err -1 try 2"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(CommandTest, RegisterCommandsLayTheirBytesOut) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(SetCMOSReg(kId, 0x1234, 0x1AB, 0xCD), 0);
  auto c = Last(*camera, 0xC3);
  EXPECT_EQ((std::vector<int>{c[1], c[2], c[3], c[4]}), (std::vector<int>{0x12, 0x34, 0xAB, 0xCD}));
  EXPECT_EQ(SetCMOSRegister(kId, 0x1234, 1, 2), 0);
  c = Last(*camera, 0xC3);
  EXPECT_EQ((std::vector<int>{c[1], c[2]}), (std::vector<int>{0x00, 0x34}));
  uint8_t first = 0, second = 0;
  EXPECT_EQ(GetCMOSReg(kId, 0x1234, &first, &second), 0);
  EXPECT_EQ(first, 0xAB);
  EXPECT_EQ(second, 0xCD);

  uint8_t byte = 0;
  EXPECT_EQ(GetEEPROMRegister(kId, 13, &byte), 0);  // 0x10D: the id's low byte
  EXPECT_EQ(byte, 0x34);
  EXPECT_EQ(SetEEPROMReg(kId, 2, 0x40, 0x5A, 0), 0);
  EXPECT_EQ(camera->EepromByte(0x240), 0x5A);
  EXPECT_EQ(GetEEPROMReg(kId, 2, 0x40, &byte, 0), 0);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(SetEEPROMRegister(kId, 0x1F0, 0x33), 0);
  EXPECT_EQ(camera->EepromByte(0x1F0), 0x33);
}

TEST_F(CommandTest, ButtonsMaskCountsOnlyExactOnes) {
  std::shared_ptr<SimCamera> camera = OpenOne();  // two buttons
  camera->SetButtons({1, 1});
  int32_t mask = -1;
  EXPECT_EQ(GetButtonStatusEx(kId, &mask), 0);
  EXPECT_EQ(mask, 3);
  camera->SetButtons({2, 1, 1});
  EXPECT_EQ(GetButtonStatusEx(kId, &mask), 0);
  EXPECT_EQ(mask, 2);  // a 2 is not pressed; a third button does not exist
  uint8_t pressed = 9;
  EXPECT_EQ(GetButtonStatus(kId, &pressed), 0);
  EXPECT_EQ(pressed, 0);
  pressed = 9;
  EXPECT_EQ(GetButtonStatus(999, &pressed), 0);
  EXPECT_EQ(pressed, 9);
}

struct FlashCase {
  const char* what;
  uint16_t pid, bcd;
  int32_t expected;
};

class FlashDriveTest : public VornTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashDriveTest, NeedsTheFeatureANewFirmwareAndAVersion) {
  SimOptions options;
  options.pid = GetParam().pid;
  options.bcd = GetParam().bcd;
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  camera->ClearCommands();
  EXPECT_EQ(EnableFlashDrive(kId, 1), GetParam().expected);
  const auto sent = camera->CommandsWithCode(0x81);
  ASSERT_EQ(sent.size(), GetParam().expected == 0 ? 1u : 0u);
  if (!sent.empty()) {
    EXPECT_EQ(sent[0][1], 0x03);
    EXPECT_EQ(sent[0][3], 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Products, FlashDriveTest,
                         ::testing::Values(FlashCase{"with_drive", 0x0802, 0x0102, 0},
                                           FlashCase{"old_firmware", 0x0802, 0x0101, 12},
                                           FlashCase{"no_drive", 0x0803, 0x0200, 12}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CommandTest, TableQueries) {
  SimOptions full;
  full.speed = 2;
  bus_->Add(full);
  SimOptions low;
  low.speed = 1;
  low.device_id = 5;
  bus_->Add(low);
  SimOptions super_speed;
  super_speed.device_id = 6;
  super_speed.bcd = 0x0123;
  bus_->Add(super_speed);
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(GetUSBMode(kId), -2);
  EXPECT_EQ(GetUSBMode(5), -1);
  EXPECT_EQ(GetUSBMode(6), 3);
  EXPECT_EQ(GetUSBMode(999), 0);
  EXPECT_EQ(GetFWVersion(6), 0x0123);
  EXPECT_EQ(GetColorState(6), 1);
  EXPECT_EQ(VRCM3_OpenDriver(6), 1);
  EXPECT_EQ(VRCM3_OpenDriver(7), 0);
  EXPECT_EQ(SetCurrentCamera(0), 255);
  EXPECT_EQ(SetCurrentCamera(6), 2);
  int32_t mode = -1;
  EXPECT_EQ(GetFrameSizeMode(6, &mode), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(GetFrameSizeMode(7, &mode), 4);
  uint8_t a = 9;
  int32_t b = 9;
  EXPECT_EQ(GetGamma(6, &a, &b), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(SetPixelsAutoFix(), 0);
  EXPECT_EQ(CloseCamera(6), 0);
}

TEST(DataBufToString, UpperCaseWithTrailingBlank) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  EXPECT_EQ(vorn::dataBufToString(bytes, 2), "0x0A 0xFF ");
}

}  // namespace
}  // namespace vorn_test
