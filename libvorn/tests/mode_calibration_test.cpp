// Mode calibration on a simulated camera looking at a vignetted target: the
// calibration files, flat compensated frames, and the three places a map
// comes from at run time (EEPROM, cache, flash drive), with their failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

namespace fs = std::filesystem;

using ModeCalibrationTest = CalibrationTest;
constexpr int32_t kId = 0x1234;
constexpr uint8_t kBlack = 16;

// Product 0x0803: infrared light (tag "ir"), black level 16, 320 x 240
// frames of pattern 0xC1 in frame size mode 0. The corners of the target
// are about 12 % darker than its middle.
SimOptions Vignetted() {
  SimOptions options;
  options.target.shown = true;
  options.target.tile = {150, 150, 150, 150};
  options.target.depth = 0.06;
  return options;
}

std::vector<uint8_t> Read(const fs::path& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Frame(int32_t compensate) {
  std::vector<uint8_t> frame(static_cast<size_t>(GetHRes(kId)) * GetVRes(kId));
  EXPECT_EQ(GetImageLive(kId, frame.data(), compensate), 0);
  return frame;
}

// The level a flat frame shows: the black level plus the mean, over the
// green checkerboard of the calibration frame, of the samples less black.
int TargetLevel(const std::vector<uint8_t>& raw, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = (y + 1) % 2; x < width; x += 2) sum += raw[static_cast<size_t>(y) * width + x] - kBlack;
  return kBlack + static_cast<int>(sum / (width / 2 * height) + 0.5);
}

void ExpectFlat(const std::vector<uint8_t>& frame, int level) {
  const auto [low, high] = std::minmax_element(frame.begin(), frame.end());
  EXPECT_GE(int{*low}, level - 1);
  EXPECT_LE(int{*high}, level + 1);
}

int Spread(const std::vector<uint8_t>& frame) {
  const auto [low, high] = std::minmax_element(frame.begin(), frame.end());
  return *high - *low;
}

// Page reads (0xE4) of the camera's EEPROM that started at `address`.
size_t ReadsAt(SimCamera& camera, uint32_t address) {
  size_t n = 0;
  for (const auto& c : camera.CommandsWithCode(0xE4))
    if ((static_cast<uint32_t>(c[1]) << 16 | c[2] << 8 | c[3]) == address) ++n;
  return n;
}

void Reopen() {
  ASSERT_EQ(CloseAllCameras(), 0);
  ASSERT_EQ(OpenAllCameras(), 0);
}

TEST_F(ModeCalibrationTest, CalibrationWritesThreeFilesAndFlattensFrames) {
  OpenOne(Vignetted());
  const std::vector<uint8_t> raw_frame = Frame(0);
  EXPECT_GT(Spread(raw_frame), 12);  // the vignetting
  ASSERT_EQ(CalibrateCurMode(kId, L""), 0);

  const std::vector<uint8_t> raw = Read(work_ / "SN-0001_ir0_raw.dat");
  EXPECT_EQ(raw, raw_frame);
  EXPECT_EQ(Read(work_ / "SN-0001_ir0.dat").size(), 320u * 240 * 2);
  const std::vector<uint8_t> reduced = Read(work_ / "SN-0001_ir0_ee.dat");
  ASSERT_EQ(reduced.size(), 1410u);
  EXPECT_EQ(reduced[0], 0x20);
  EXPECT_EQ(reduced[1], 0x16);

  // The new map is in use at once.
  ExpectFlat(Frame(1), TargetLevel(raw, 320, 240));
  // Without compensation the frame is as captured; only 1 turns it on.
  EXPECT_EQ(Frame(0), raw_frame);
  EXPECT_EQ(Frame(2), raw_frame);
}

TEST_F(ModeCalibrationTest, MapStoredInTheEepromServesAfterReopening) {
  std::shared_ptr<SimCamera> camera = OpenOne(Vignetted());
  ASSERT_EQ(CalibrateCurMode(kId, L""), 0);
  const int level = TargetLevel(Read(work_ / "SN-0001_ir0_raw.dat"), 320, 240);
  const std::wstring here = work_.wstring();
  camera->ClearCommands();
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 0, 1), -1);  // no factory access
  EXPECT_TRUE(camera->CommandsWithCode(0xE5).empty());

  ASSERT_EQ(SetAccessKey(90573), 0);
  const auto before = std::chrono::system_clock::now();
  ASSERT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 0, 1), 0);
  // Time stamp, width, height, then the map of index 1 x 5 + 0 at
  // 0xB0E + 5 x 1408 = 0x268E in pieces of 58 bytes: 24 of them and one of 16.
  const auto writes = camera->CommandsWithCode(0xE5);
  ASSERT_EQ(writes.size(), 3u + 25u);
  EXPECT_EQ(writes[0][5], 8);
  EXPECT_EQ(writes[3][2], 0x26);
  EXPECT_EQ(writes[3][3], 0x8E);
  EXPECT_EQ(writes.back()[5], 16);
  EXPECT_EQ(camera->EepromBytes(0xB08, 2), (std::vector<uint8_t>{32, 22}));
  const std::vector<uint8_t> reduced = Read(work_ / "SN-0001_ir0_ee.dat");
  EXPECT_EQ(camera->EepromBytes(0x268E, 1408), std::vector<uint8_t>(reduced.begin() + 2, reduced.end()));
  uint64_t stamp = 0;
  ASSERT_EQ(GetLCTimeStamp(kId, &stamp), 0);
  const auto seconds = [](auto t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  EXPECT_GE(static_cast<int64_t>(stamp), seconds(before));
  EXPECT_LE(static_cast<int64_t>(stamp), seconds(std::chrono::system_clock::now()));

  // The calibration files are gone; the map comes from the EEPROM.
  fs::remove_all(work_);
  fs::create_directories(work_);
  Reopen();
  camera->ClearCommands();
  ExpectFlat(Frame(1), level);
  EXPECT_EQ(ReadsAt(*camera, 0x268E), 1u);
  EXPECT_TRUE(fs::is_empty(cache_));
}

TEST_F(ModeCalibrationTest, WithoutEepromCalibrationTheCacheServes) {
  std::shared_ptr<SimCamera> camera = OpenOne(Vignetted());
  ASSERT_EQ(CalibrateCurMode(kId, L""), 0);
  const int level = TargetLevel(Read(work_ / "SN-0001_ir0_raw.dat"), 320, 240);
  uint64_t stamp = 0;
  ASSERT_EQ(GetLCTimeStamp(kId, &stamp), 0);
  EXPECT_EQ(stamp, ~uint64_t{0});  // erased: no calibration in the EEPROM
  fs::create_directories(cache_ / "SN-0001");
  fs::copy_file(work_ / "SN-0001_ir0.dat", cache_ / "SN-0001" / "SN-0001_ir0.dat");
  Reopen();
  ExpectFlat(Frame(1), level);
}

TEST_F(ModeCalibrationTest, EmptyCacheIsFilledFromTheFlashDrive) {
  std::shared_ptr<SimCamera> camera = OpenOne(Vignetted());
  ASSERT_EQ(CalibrateCurMode(kId, L""), 0);
  const int level = TargetLevel(Read(work_ / "SN-0001_ir0_raw.dat"), 320, 240);
  const fs::path drive = dir_.path() / "drive";
  fs::create_directories(drive);
  fs::copy_file(work_ / "SN-0001_ir0.dat", drive / "SN-0001_ir0.dat");
  MountFlashDrive(drive);
  Reopen();
  ExpectFlat(Frame(1), level);
  EXPECT_EQ(Read(cache_ / "SN-0001" / "SN-0001_ir0.dat"), Read(drive / "SN-0001_ir0.dat"));
}

TEST_F(ModeCalibrationTest, FailedLoadIsNotRetriedUntilReopened) {
  OpenOne(Vignetted());
  const std::vector<uint8_t> raw = Frame(0);
  EXPECT_EQ(Frame(1), raw);  // no EEPROM calibration, no cache, no drive
  // A map that turns up later is not looked for again.
  fs::create_directories(cache_ / "SN-0001");
  WriteFile(cache_ / "SN-0001" / "SN-0001_ir0.dat", std::vector<uint8_t>(320 * 240 * 2, 0x40));
  EXPECT_EQ(Frame(1), raw);
  Reopen();
  EXPECT_NE(Frame(1), raw);
}

TEST_F(ModeCalibrationTest, EepromWriteNeedsACompleteReducedMap) {
  std::shared_ptr<SimCamera> camera = OpenOne(Vignetted());
  ASSERT_EQ(SetAccessKey(90573), 0);
  const std::wstring here = work_.wstring();
  camera->ClearCommands();
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 0, 1), 1);  // no file
  std::vector<uint8_t> promised = {32, 22};
  promised.resize(2 + 1000);  // fewer than 32 x 22 x 2 bytes
  WriteFile(work_ / "SN-0001_ir0_ee.dat", promised);
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 0, 1), 1);
  WriteFile(work_ / "SN-0001_ir0_ee.dat", {0, 22});
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 0, 1), 1);
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, nullptr, 0, 1), 101);
  // Modes outside the table of twenty maps.
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 5, 1), 101);
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 0, 4), 101);
  // A map that would reach past the EEPROM.
  std::vector<uint8_t> huge = {255, 255};
  huge.resize(2 + 255 * 255 * 2, 1);
  WriteFile(work_ / "SN-0001_wh4_ee.dat", huge);
  EXPECT_EQ(WriteModeCalibrationToEEPROM(kId, here.c_str(), 4, 2), 101);
  EXPECT_TRUE(camera->CommandsWithCode(0xE5).empty());
  EXPECT_EQ(camera->EepromBytes(0xB00, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(ModeCalibrationTest, EepromBlocksThatHoldNoUsableMap) {
  std::shared_ptr<SimCamera> camera = bus_->Add(Vignetted());
  // A time stamp without a map size: the cache decides (here: nothing).
  camera->SetEepromBytes(0xB00, {1, 2, 3, 4, 0, 0, 0, 0, 0, 22});
  ASSERT_EQ(OpenAllCameras(), 0);
  const std::vector<uint8_t> raw = Frame(0);
  EXPECT_EQ(Frame(1), raw);
  // A map of 255 x 255 at index 5 lies beyond the EEPROM's 256 KiB.
  camera->SetEepromBytes(0xB08, {255, 255});
  Reopen();
  camera->ClearCommands();
  EXPECT_EQ(Frame(1), raw);
  EXPECT_TRUE(camera->CommandsWithCode(0xE4).size() <= 1u);  // the time stamp only
}

TEST_F(ModeCalibrationTest, ModesBeyondTheMapTableStayUncompensated) {
  std::shared_ptr<SimCamera> camera = OpenOne(Vignetted());
  ASSERT_EQ(CalibrateCurMode(kId, L""), 0);
  // The camera accepts frame size mode 5: index 1 x 5 + 5 is not a map.
  ASSERT_EQ(SetFrameSizeMode(kId, 5, 1), 0);
  const std::vector<uint8_t> raw = Frame(0);
  EXPECT_EQ(Frame(1), raw);
  fs::remove_all(work_);
  fs::create_directories(work_);
  EXPECT_EQ(CalibrateCurMode(kId, L""), 101);
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(ModeCalibrationTest, NullSuffixStopsAfterTheRawFrame) {
  OpenOne(Vignetted());
  EXPECT_EQ(CalibrateCurMode(kId, nullptr), 101);
  EXPECT_TRUE(fs::exists(work_ / "SN-0001_ir0_raw.dat"));
  EXPECT_FALSE(fs::exists(work_ / "SN-0001_ir0.dat"));
  EXPECT_FALSE(fs::exists(work_ / "SN-0001_ir0_ee.dat"));
}

TEST_F(ModeCalibrationTest, SerialsThatAreNoFileNameAreNeverUsed) {
  for (const char* serial : {"../x", "", "a/b", ".."}) {
    SimOptions options = Vignetted();
    options.serial = serial;
    std::shared_ptr<SimCamera> camera = bus_->Add(options);
    ASSERT_EQ(OpenAllCameras(), 0) << serial;
    EXPECT_EQ(CalibrateCurMode(kId, L""), 1) << serial;
    const std::vector<uint8_t> raw = Frame(0);
    EXPECT_EQ(Frame(1), raw) << serial;
    ASSERT_EQ(CloseAllCameras(), 0);
    bus_ = std::make_shared<SimUsb>();
    vorn::SetUsbBackend(bus_);
  }
  EXPECT_TRUE(fs::is_empty(work_));
  EXPECT_TRUE(fs::is_empty(cache_));
  EXPECT_FALSE(fs::exists(dir_.path() / "x_ir0_raw.dat"));
}

TEST_F(ModeCalibrationTest, CallsWithoutACamera) {
  EXPECT_EQ(CalibrateCurMode(kId, L""), 4);
  uint64_t stamp = 7;
  EXPECT_EQ(GetLCTimeStamp(kId, &stamp), 5);
  EXPECT_EQ(stamp, 7u);
  OpenOne(Vignetted());
  EXPECT_EQ(CalibrateCurMode(0x999, L""), 4);
  EXPECT_EQ(GetLCTimeStamp(kId, nullptr), 101);
}

}  // namespace
}  // namespace vorn_test
