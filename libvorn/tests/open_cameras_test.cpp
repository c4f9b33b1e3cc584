// Opening: firmware to every camera, the wait through re-enumeration, the
// per-camera set-up from the camera's replies and EEPROM, and every way the
// operation can fail with its code. The real libusb (no camera here) gives
// the no-device path end to end.

#include <gtest/gtest.h>

#include <thread>

#include "libvorn/camera_table.h"
#include "libvorn/testing/vorn_fixture.h"
#include "libvorn/usb_backend.h"

namespace vorn_test {
namespace {

using OpenTest = VornTest;

std::vector<int32_t> Connected() {
  std::vector<int32_t> ids(8, -1);
  GetConnectedCameras(ids.data());
  return ids;
}

TEST_F(OpenTest, DownloadsFirmwareSurvivesReenumerationAndListsTheEepromId) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  ASSERT_EQ(OpenAllCameras(), 0);

  // The image's sections went out in chunks of at most 4096 bytes at their
  // addresses, then the jump to the entry point without data.
  const std::vector<ControlRecord> writes = camera->Controls();
  ASSERT_EQ(writes.size(), 5u);
  const std::pair<uint32_t, size_t> expected[] = {
      {0x40000000, 4096}, {0x40001000, 4096}, {0x40002000, 1808}, {0x40003000, 8}, {0x40000000, 0}};
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].request_type, 0x40);
    EXPECT_EQ(writes[i].request, 0xA0);
    EXPECT_EQ(writes[i].value, expected[i].first & 0xFFFF) << i;
    EXPECT_EQ(writes[i].index, expected[i].first >> 16) << i;
    EXPECT_EQ(writes[i].data.size(), expected[i].second) << i;
  }
  EXPECT_EQ(camera->JumpRequests(), 1);
  EXPECT_TRUE(camera->Running());

  EXPECT_EQ(Connected(), (std::vector<int32_t>{0x1234, 0, 0, 0, 0, 0, 0, 0}));
  int32_t pid = 0;
  EXPECT_EQ(GetDevicePID(0x1234, &pid), 0);
  EXPECT_EQ(pid, 0x0803);
  uint16_t version = 0;
  EXPECT_EQ(GetDeviceVer(0x1234, &version), 0);
  EXPECT_EQ(version, 0x0102);
  EXPECT_EQ(GetHRes(0x1234), 320);
  EXPECT_EQ(GetVRes(0x1234), 240);
  EXPECT_EQ(GetStretchHeight(0x1234), 240);
  EXPECT_EQ(GetUSBSpeed(0x1234), 4);
  EXPECT_EQ(GetEEPROMSize(0x1234), 262144);
  EXPECT_EQ(GetButtonsNumber(0x1234), 2);
  uint8_t light = 9;
  EXPECT_EQ(GetLightMode(0x1234, &light), 0);
  EXPECT_EQ(light, 1);  // the product's default
  EXPECT_EQ(camera->LightMode(), 1);
  char serial[64];
  EXPECT_EQ(GetUsbSerialNumber(0x1234, serial, sizeof serial), 0);
  EXPECT_STREQ(serial, "SN-0001");
  EXPECT_NE(OpenDevDriver(0), nullptr);
  EXPECT_EQ(OpenDevDriver(0), OpenDriverByDID(0x1234));
  EXPECT_EQ(OpenDevDriver(8), nullptr);
  EXPECT_EQ(OpenDevDriver(-1), nullptr);
}

TEST_F(OpenTest, SetUpSequenceSyncsThenSelectsModesAndLights) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  camera->SyncMismatches(3);
  ASSERT_EQ(OpenAllCameras(), 0);
  std::vector<uint8_t> codes;
  for (const auto& c : camera->Commands()) codes.push_back(c[0]);
  // Four synchronisation blocks with rising sequence values, then 0x84, the
  // flips (0x0803 has them), 0x44, 0x26 with the default light, the LED set,
  // the geometry, and the EEPROM identity and automatic-exposure reads.
  const std::vector<uint8_t> head = {0x82, 0x82, 0x82, 0x82, 0x84, 0xE0, 0x51, 0x44, 0x26, 0x2C, 0x45};
  ASSERT_GE(codes.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(codes.begin(), codes.begin() + static_cast<long>(head.size())), head);
  const auto syncs = camera->CommandsWithCode(0x82);
  for (size_t i = 0; i < syncs.size(); ++i) EXPECT_EQ(syncs[i][4], 0xA5 + i);
  const auto lights = camera->CommandsWithCode(0x26);
  EXPECT_EQ(lights.at(0)[3], 1);
  // The stored automatic-exposure parameters are sent back unchanged.
  EXPECT_EQ(camera->CommandsWithCode(0x70).size(), 1u);
}

TEST_F(OpenTest, StoredIdZeroListsAs48858) {
  SimOptions options;
  options.device_id = 0;
  bus_->Add(options);
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(Connected()[0], 48858);
  EXPECT_EQ(SetCurrentCamera(48858), 0);
}

TEST_F(OpenTest, SecondOpenWhileLoadedChangesNothing) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  const size_t commands = camera->CommandsWithCode(0x84).size();
  EXPECT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x84).size(), commands);
  EXPECT_EQ(camera->JumpRequests(), 1);
}

TEST_F(OpenTest, RunningCameraTakesTheDownloadAsAlreadyLoaded) {
  SimOptions options;
  options.running = true;
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  EXPECT_EQ(OpenAllCameras(), 0);
  EXPECT_TRUE(camera->Controls().empty());
  EXPECT_EQ(Connected()[0], 0x1234);
}

TEST_F(OpenTest, LoaderWithTheControllerVendorIdWhenTheConfigurationListsIt) {
  SimOptions options;
  options.loader_vendor = kCypressVendor;
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  WriteText(dir_.path() / "cyusb.conf",
            "# cameras in their loader and running\n<VPD>\n04b4 0803 loader\n2b1d 0803 camera\n</VPD>\n");
  ::setenv("VRCM_CONFIG_DIR", dir_.path().c_str(), 1);
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(camera->JumpRequests(), 1);
  EXPECT_EQ(Connected()[0], 0x1234);
}

TEST_F(OpenTest, UpToEightCamerasAreSetUpAndFurtherOnesLeftAlone) {
  std::vector<std::shared_ptr<SimCamera>> cameras;
  for (int i = 0; i < 11; ++i) {
    SimOptions options;
    options.device_id = static_cast<uint16_t>(100 + i);
    cameras.push_back(bus_->Add(options));
  }
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(Connected(), (std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107}));
  // The transport opens ten, the table holds eight; the eleventh device is
  // never touched.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cameras[static_cast<size_t>(i)]->JumpRequests(), 1) << i;
  EXPECT_EQ(cameras[10]->JumpRequests(), 0);
  for (int i = 8; i < 11; ++i) EXPECT_TRUE(cameras[static_cast<size_t>(i)]->CommandsWithCode(0x84).empty()) << i;
  EXPECT_EQ(SetCurrentCamera(108), vorn::kNoSlot);
}

TEST_F(OpenTest, TwoCamerasWithOneIdAnswerThroughTheLowerSlot) {
  std::shared_ptr<SimCamera> first = bus_->Add();
  std::shared_ptr<SimCamera> second = bus_->Add();
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(Connected()[0], 0x1234);
  EXPECT_EQ(Connected()[1], 0x1234);
  EXPECT_EQ(SetCurrentCamera(0x1234), 0);
  first->ClearCommands();
  second->ClearCommands();
  EXPECT_EQ(CapacityMode(0x1234, 7), 0);
  EXPECT_EQ(first->CommandsWithCode(0x28).size(), 1u);
  EXPECT_TRUE(second->CommandsWithCode(0x28).empty());
}

TEST_F(OpenTest, PacketSizeQueryFailingKeeps512) {
  SimOptions options;
  options.modes = {SimMode{1000, 1000, 0, 0xC1, 100, 16, 3, 1}};
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  camera->FailPacketSizeQuery(true);
  ASSERT_EQ(OpenAllCameras(), 0);
  std::vector<uint8_t> frame(FrameBytes(0x1234));
  ASSERT_EQ(ItfCaptureFrame(0x1234, frame.data(), 0), 0);
  // 1000 x 1000 rounded up to whole 512-byte packets.
  EXPECT_EQ(camera->LastReadLength(), 1000448);
}

TEST_F(OpenTest, CaptureSizeIsRoundedToThePacketSize) {
  SimOptions options;
  options.modes = {SimMode{1000, 1000, 0, 0xC1, 100, 16, 3, 1}};
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  ASSERT_EQ(OpenAllCameras(), 0);
  std::vector<uint8_t> frame(FrameBytes(0x1234));
  ASSERT_EQ(ItfCaptureFrame(0x1234, frame.data(), 0), 0);
  EXPECT_EQ(camera->LastReadLength(), 1000448);  // the next multiple of 1024
}

// Replies the library must not take: each ends the operation with 101 and
// starts no capture thread.
struct BadGeometry {
  const char* what;
  SimMode mode;
  uint8_t buffer_mib;
};

class OpenGeometryTest : public VornTest, public ::testing::WithParamInterface<BadGeometry> {};

TEST_P(OpenGeometryTest, RefusedWith101) {
  SimOptions options;
  options.modes = {GetParam().mode};
  options.buffer_mib = GetParam().buffer_mib;
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  EXPECT_EQ(OpenAllCameras(), 101);
  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
  EXPECT_TRUE(camera->CommandsWithCode(0x21).empty());
  EXPECT_EQ(GetHRes(0x1234), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OpenGeometryTest,
    ::testing::Values(BadGeometry{"colour_format_2", SimMode{320, 242, 2, 0xC1, 30, 16, 3, 1}, 1},
                      BadGeometry{"zero_row_width", SimMode{0, 242, 0, 0xC1, 30, 16, 3, 1}, 1},
                      BadGeometry{"format1_width_below_one_group", SimMode{4, 242, 1, 0xC1, 30, 16, 3, 1}, 1},
                      BadGeometry{"two_rows", SimMode{320, 2, 0, 0xC1, 30, 16, 3, 1}, 1},
                      BadGeometry{"frame_larger_than_buffer", SimMode{2000, 1000, 0, 0xC1, 30, 16, 3, 1}, 1},
                      BadGeometry{"no_frame_buffer", SimMode{320, 242, 0, 0xC1, 30, 16, 3, 1}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(OpenTest, FrameBufferReportIsCappedAt16MiB) {
  SimOptions options;
  options.buffer_mib = 40;
  // 17 MiB of frame: fits 40 MiB, not the 16 MiB cap.
  options.modes = {SimMode{4352, 4096, 0, 0xC1, 30, 16, 3, 1}};
  bus_->Add(options);
  EXPECT_EQ(OpenAllCameras(), 101);
}

TEST_F(OpenTest, SyncTransferFailureSkipsTheCamera) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  // The first camera's set-up cannot talk at all; the result stays 1.
  camera->FailCommandTransfers(vorn::kUsbErrorIo);
  EXPECT_EQ(OpenAllCameras(), 1);
  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
  camera->FailCommandTransfers(0);
}

TEST_F(OpenTest, SyncNeverMatchingStillSetsTheCameraUp) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  camera->SyncMismatches(100);
  EXPECT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(camera->CommandsWithCode(0x82).size(), 10u);
  EXPECT_EQ(Connected()[0], 0x1234);
}

TEST_F(OpenTest, RefusedSetupCommandEndsTheOperationWithItsCode) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  camera->Refuse(0x44);
  EXPECT_EQ(OpenAllCameras(), 12);
  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
}

TEST_F(OpenTest, FirmwareChecksumOffByOneFailsWith1AndNoJump) {
  SetLogLevel(vorn::LOG_VERBOSE);
  WriteFile(firmware_dir_ / "fw0803.img",
            MakeFirmwareImage({{0x40000000, std::vector<uint8_t>(64, 9)}}, 0x40000000, 1));
  ::setenv("VRCM_FIRMWARE_DIR", firmware_dir_.c_str(), 1);
  std::shared_ptr<SimCamera> camera = bus_->Add();
  EXPECT_EQ(OpenAllCameras(), 1);
  EXPECT_EQ(camera->JumpRequests(), 0);
  EXPECT_EQ(camera->Controls().size(), 1u);  // the section was written
  EXPECT_NE(LogText().find("[ERROR] cyusb_download_fx3: err in checksum"), std::string::npos);
  EXPECT_NE(LogText().find("[ERROR] Error loading hex -22"), std::string::npos);
}

TEST_F(OpenTest, NoFirmwareAnywhereFailsWith1) {
  settings_.firmware_dir.clear();
  vorn::SetSettings(settings_);
  std::shared_ptr<SimCamera> camera = bus_->Add();
  EXPECT_EQ(OpenAllCameras(), 1);
  EXPECT_TRUE(camera->Controls().empty());
}

TEST_F(OpenTest, CameraThatNeverComesBackFailsAfterTheLimit) {
  settings_.timing.reenumeration_limit = std::chrono::milliseconds(100);
  vorn::SetSettings(settings_);
  std::shared_ptr<SimCamera> camera = bus_->Add();
  camera->NeverReturn();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenAllCameras(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(OpenTest, MoreDevicesAfterReenumerationFailsWith1) {
  SimOptions loader;
  loader.vanish_enumerations = 0;
  bus_->Add(loader);
  SimOptions late;  // missing from the first listing only
  late.running = true;
  late.hidden_enumerations = 1;
  bus_->Add(late);
  EXPECT_EQ(OpenAllCameras(), 1);
}

TEST_F(OpenTest, InterfaceThatCannotBeClaimedGives103) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  camera->FailClaim(true);
  EXPECT_EQ(OpenAllCameras(), 103);
}

TEST_F(OpenTest, ForeignVendorAfterFirmwareGives4) {
  SimOptions options;
  options.app_vendor = 0x1111;
  bus_->Add(options);
  WriteText(dir_.path() / "cyusb.conf", "<VPD>\n2b1d 0803 camera\n1111 0803 other\n</VPD>\n");
  ::setenv("VRCM_CONFIG_DIR", dir_.path().c_str(), 1);
  EXPECT_EQ(OpenAllCameras(), 4);
}

TEST_F(OpenTest, UnknownConfigurationKeyGives102AndTheHostLives) {
  SetLogLevel(vorn::LOG_ERROR);
  bus_->Add();
  WriteText(dir_.path() / "cyusb.conf", "LogFile /tmp/x\nBogusKey 1\n");
  ::setenv("VRCM_CONFIG_DIR", dir_.path().c_str(), 1);
  EXPECT_EQ(OpenAllCameras(), 102);
  const std::string expected = "[ERROR] Error in config file(" + (dir_.path() / "cyusb.conf").string() + "): BogusKey 1";
  EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();
  EXPECT_EQ(bus_->Inits(), 0);
}

TEST_F(OpenTest, CloseAllCamerasFreesEveryHandleAndContext) {
  bus_->Add();
  bus_->Add(SimOptions{.device_id = 7});
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(bus_->OpenDevices(), 2);
  EXPECT_EQ(CloseAllCameras(), 0);
  EXPECT_EQ(bus_->OpenDevices(), 0);
  EXPECT_EQ(bus_->LiveContexts(), 0);
  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
  EXPECT_EQ(SetLightMode(0x1234, 1), 5);
  // A new session opens again (the cameras now run their firmware).
  EXPECT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(Connected()[1], 7);
}

TEST_F(OpenTest, CloseWithoutOpenReturns0) {
  EXPECT_EQ(CloseAllCameras(), 0);
  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
}

// The real libusb of this machine: no camera is attached.
TEST(OpenWithoutCamera, RealLibusbReportsNoDevice) {
  TempDir dir;
  const auto log = dir.path() / "cx3lib.log";
  vorn::LogConfig config;
  config.logMsgLevel = vorn::LOG_INFO;
  vorn::ConfigureLog(log.string(), config);
  vorn::SetUsbBackend(nullptr);
  for (const char* name : {"VRCM_FIRMWARE_DIR", "VRCM_CONFIG_DIR", "VRCM_PLUGIN_DIR"}) ::unsetenv(name);

  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
  EXPECT_EQ(OpenAllCameras(), 4);
  EXPECT_EQ(Connected(), std::vector<int32_t>(8, 0));
  EXPECT_EQ(CloseAllCameras(), 0);
  const std::string text = ReadText(log);
  const char* lines[] = {"[INFO] OpenAllCameras", "[INFO] OpenAllCamerasEx", "[INFO] ********* Session Start **********",
                         "[INFO] cyusb_open: config file not found", "[INFO] renumerate: numdev",
                         "[INFO] renumerate: done", "[INFO] cyusb_open: done", "[INFO] No device found",
                         "[INFO] CloseAllCameras", "[INFO] ********* Session Stop **********"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found;
  }
  config.logMsgLevel = vorn::LOG_WARN;
  vorn::ConfigureLog(log.string(), config);
}

}  // namespace
}  // namespace vorn_test
