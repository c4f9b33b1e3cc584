// Calibration file names and helpers, the cache directory, and the search
// for the camera's flash drive among the mounted file systems.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "libvorn/calibration_files.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

namespace fs = std::filesystem;

using CalibrationFilesTest = CalibrationTest;

TEST(CalibrationFileNames, LightTagsAndSuffixes) {
  EXPECT_EQ(vorn::getCompensFName(L"SN1", 1, 2, L""), L"SN1_wh1.dat");
  EXPECT_EQ(vorn::getCompensFName(L"SN1", 0, 2, L"_raw"), L"SN1_wh0_raw.dat");
  EXPECT_EQ(vorn::getCompensFName(L"SN1", 3, 1, L"_ee"), L"SN1_ir3_ee.dat");
  EXPECT_EQ(vorn::getCompensFName(L"SN1", 1, 3, L""), L"SN1_uv1.dat");
  EXPECT_EQ(vorn::getCompensFName(L"SN1", 1, 0, L""), L"SN1_-1.dat");
  EXPECT_EQ(vorn::getCompensFName(L"SN1", 1, 7, L""), L"SN1_-1.dat");
}

TEST(CalibrationFileNames, SerialsUsableAsFileNames) {
  EXPECT_TRUE(vorn::IsUsableSerial(L"SN-0001"));
  EXPECT_TRUE(vorn::IsUsableSerial(L"A B.c"));
  for (const wchar_t* bad : {L"", L".", L"..", L"../x", L"a/b", L"x..y", L"tab\there", L"\u00e9t\u00e9"})
    EXPECT_FALSE(vorn::IsUsableSerial(bad)) << bad;
}

TEST(CalibrationFileNames, SplitKeepsEmptyFields) {
  std::vector<std::string> fields = {"old"};
  EXPECT_EQ(vorn::split("a  b", fields, ' '), 3);
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(vorn::split("", fields, ' '), 1);
  EXPECT_EQ(vorn::split("x ", fields, ' '), 2);
}

TEST_F(CalibrationFilesTest, SavedFilesLandInTheCurrentDirectoryAndReadBack) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(vorn::saveModeCalibration(L"SN7", 0, 2, bytes.data(), bytes.size(), L"_raw"), 0);
  EXPECT_EQ(ReadText(work_ / "SN7_wh0_raw.dat"), std::string("\1\2\3\4\5\6"));
  // Replacing a file leaves no temporary file behind.
  ASSERT_EQ(vorn::saveModeCalibration(L"SN7", 0, 2, bytes.data(), 3, L"_raw"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
  std::vector<uint8_t> back(3);
  EXPECT_EQ(vorn::loadModeCalibration(work_.wstring(), L"SN7", 0, 2, 3, back.data(), L"_raw"), 0);
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
  // A file of another size (another frame size) is not a map of this one.
  std::vector<uint8_t> longer(4);
  EXPECT_EQ(vorn::loadModeCalibration(work_.wstring(), L"SN7", 0, 2, 4, longer.data(), L"_raw"), 1);
  EXPECT_EQ(vorn::loadModeCalibration(work_.wstring(), L"SN7", 0, 2, 2, longer.data(), L"_raw"), 1);
  EXPECT_EQ(vorn::loadModeCalibration(work_.wstring(), L"SN7", 1, 2, 3, back.data(), L"_raw"), 1);
  EXPECT_EQ(vorn::saveModeCalibration(L"../SN7", 0, 2, bytes.data(), bytes.size(), L"_raw"), 1);
  EXPECT_FALSE(fs::exists(dir_.path() / "SN7_wh0_raw.dat"));
}

TEST_F(CalibrationFilesTest, ReducedMapFilesAreCheckedAgainstTheirSize) {
  std::vector<uint8_t> file = {2, 3};
  for (int i = 0; i < 12; ++i) file.push_back(static_cast<uint8_t>(i));
  WriteFile(work_ / "SN7_ir0_ee.dat", file);
  std::vector<uint8_t> map(64);
  uint8_t w = 0, h = 0;
  ASSERT_EQ(vorn::loadModeResizedCalibration(work_.wstring(), L"SN7", 0, 1, map.data(), map.size(), &w, &h, L"_ee"), 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(map[11], 11);
  // A size that promises more than the file holds, or than the buffer takes.
  file.pop_back();
  WriteFile(work_ / "SN7_ir0_ee.dat", file);
  EXPECT_EQ(vorn::loadModeResizedCalibration(work_.wstring(), L"SN7", 0, 1, map.data(), map.size(), &w, &h, L"_ee"), 1);
  WriteFile(work_ / "SN7_ir0_ee.dat", {9, 9});
  EXPECT_EQ(vorn::loadModeResizedCalibration(work_.wstring(), L"SN7", 0, 1, map.data(), 100, &w, &h, L"_ee"), 1);
  WriteFile(work_ / "SN7_ir0_ee.dat", {9});
  EXPECT_EQ(vorn::loadModeResizedCalibration(work_.wstring(), L"SN7", 0, 1, map.data(), map.size(), &w, &h, L"_ee"), 1);
}

TEST_F(CalibrationFilesTest, CacheDirectoryUnderTheConfiguredBaseOrHome) {
  EXPECT_EQ(vorn::getCachePath(L"SN7"), (cache_ / "SN7").wstring() + L"/");
  EXPECT_TRUE(fs::is_directory(cache_ / "SN7"));
  EXPECT_EQ(vorn::getCachePath(L"SN7"), (cache_ / "SN7").wstring() + L"/");  // exists already
  ::unsetenv("OSTREL_LC_PATH");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
  EXPECT_EQ(vorn::getCachePath(L"SN7"), (dir_.path() / "home/.cache/cx3/SN7").wstring() + L"/");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "home/.cache/cx3/SN7"));
  if (home.empty()) ::unsetenv("HOME");
  else ::setenv("HOME", home.c_str(), 1);
  ::setenv("OSTREL_LC_PATH", cache_.c_str(), 1);
  // No directory for serials that are no file name, nor under a file.
  EXPECT_EQ(vorn::getCachePath(L".."), L"");
  EXPECT_EQ(vorn::getCachePath(L""), L"");
  WriteText(dir_.path() / "plain", "x");
  ::setenv("OSTREL_LC_PATH", (dir_.path() / "plain").c_str(), 1);
  EXPECT_EQ(vorn::getCachePath(L"SN7"), L"");
  ::setenv("OSTREL_LC_PATH", cache_.c_str(), 1);
}

TEST_F(CalibrationFilesTest, MountedDriveMustBeAVfatDiskHoldingTheFile) {
  const fs::path drive = dir_.path() / "drive";
  const fs::path other = dir_.path() / "other";
  fs::create_directories(drive);
  fs::create_directories(other / "SN7_ir0.dat");  // a directory of that name does not count
  WriteText(drive / "SN7_ir0.dat", "map");
  struct Case {
    std::string mounts;
    std::string expected;
    const char* shows;
  };
  const Case cases[] = {
      {"/dev/sdb1 " + drive.string() + " vfat rw 0 0\n", drive.string() + "/", "a vfat disk holding the file"},
      {"/dev/sdb1 " + drive.string() + " ext4 rw 0 0\n", "", "another file system"},
      {"/dev/mmcblk0p1 " + drive.string() + " vfat rw 0 0\n", "", "a device outside /dev/sd"},
      {"/dev/sdc1 " + other.string() + " vfat rw 0 0\n", "", "only a subdirectory matches"},
      {"/dev/sdb1 " + drive.string() + "\n", "", "a line of too few fields"},
      {"proc /proc proc rw 0 0\n/dev/sdc1 " + other.string() + " vfat rw 0 0\n/dev/sdd1 " + drive.string() +
           " vfat rw 0 0\n",
       drive.string() + "/", "the first mount point that holds the file"},
  };
  for (const Case& c : cases) {
    WriteText(mounts_, c.mounts);
    EXPECT_EQ(vorn::getMountedDirByFileNamePart("SN7_ir0"), c.expected) << c.shows;
  }
  fs::remove(mounts_);
  EXPECT_EQ(vorn::getMountedDirByFileNamePart("SN7_ir0"), "");
}

TEST_F(CalibrationFilesTest, ProbeFileInTheCacheIsEnoughWithoutTheDrive) {
  SimOptions options;
  options.pid = 0x0802;  // has a flash drive switch
  options.bcd = 0x0200;
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  fs::create_directories(cache_ / "SN-0001");
  WriteText(cache_ / "SN-0001" / "SN-0001_ir0.dat", "probe");
  camera->ClearCommands();
  std::wstring found;
  EXPECT_TRUE(vorn::checkCalibrationCache(0x1234, L"SN-0001", &found));
  EXPECT_EQ(found, (cache_ / "SN-0001").wstring() + L"/");
  EXPECT_TRUE(camera->CommandsWithCode(0x81).empty());
}

TEST_F(CalibrationFilesTest, DriveThatNeverAppearsIsSwitchedOffAgain) {
  SimOptions options;
  options.pid = 0x0802;
  options.bcd = 0x0200;
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  camera->ClearCommands();
  const auto start = std::chrono::steady_clock::now();
  std::wstring found;
  EXPECT_FALSE(vorn::checkCalibrationCache(0x1234, L"SN-0001", &found));
  EXPECT_GE(std::chrono::steady_clock::now() - start, settings_.timing.flash_limit);
  EXPECT_TRUE(found.empty());
  const auto switches = camera->CommandsWithCode(0x81);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0][3], 1);
  EXPECT_EQ(switches[1][3], 0);
}

TEST_F(CalibrationFilesTest, DriveCopiesTheSixMapsItHolds) {
  SimOptions options;
  options.pid = 0x0802;
  options.bcd = 0x0200;
  std::shared_ptr<SimCamera> camera = OpenOne(options);
  const fs::path drive = dir_.path() / "drive";
  fs::create_directories(drive);
  for (const char* name : {"SN-0001_ir0.dat", "SN-0001_wh1.dat", "SN-0001_uv1.dat", "SN-0001_ir2.dat"})
    WriteText(drive / name, name);
  MountFlashDrive(drive);
  std::wstring found;
  ASSERT_TRUE(vorn::checkCalibrationCache(0x1234, L"SN-0001", &found));
  const fs::path cache = cache_ / "SN-0001";
  EXPECT_EQ(ReadText(cache / "SN-0001_wh1.dat"), "SN-0001_wh1.dat");
  EXPECT_EQ(ReadText(cache / "SN-0001_uv1.dat"), "SN-0001_uv1.dat");
  EXPECT_FALSE(fs::exists(cache / "SN-0001_ir2.dat"));  // frame size modes 0 and 1 only
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 3);
  // A camera whose drive switch fails is not waited for.
  camera->WrongEcho(0x81);
  fs::remove_all(cache);
  EXPECT_FALSE(vorn::checkCalibrationCache(0x1234, L"SN-0001", &found));
}

}  // namespace
}  // namespace vorn_test
