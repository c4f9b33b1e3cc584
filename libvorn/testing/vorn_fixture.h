#pragma once
// The common ground of the camera tests: a private temporary directory for
// the log, the firmware images and the configuration, short protocol waits,
// a simulated USB bus under the library, and a closed library afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"
#include "libvorn/settings.h"
#include "libvorn/testing/sim_camera.h"
#include "testing/temp_dir.h"

namespace vorn_test {

// Writes a file, replacing it.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
std::string ReadText(const std::filesystem::path& path);

// A firmware image that downloads two sections and jumps to 0x40000000.
std::vector<uint8_t> GoodFirmware();

using qz_testing::TempDir;

class VornTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Log level and the path of the test's log file.
  void SetLogLevel(uint32_t level);
  std::string LogText() const { return ReadText(log_path_); }

  // Adds a camera and opens the library; asserts code 0.
  std::shared_ptr<SimCamera> OpenOne(const SimOptions& options = SimOptions{});

  // The delivered frame size of a camera.
  static size_t FrameBytes(int32_t did);

  TempDir dir_;
  std::filesystem::path log_path_;
  std::filesystem::path firmware_dir_;
  vorn::Settings settings_;
  std::shared_ptr<SimUsb> bus_;
};

// For the calibration tests: the process works in a private directory (the
// calibration files land there), the calibration cache is a private
// directory ($OSTREL_LC_PATH), the mounted file systems come from a private
// file, and the flash drive is looked for briefly.
class CalibrationTest : public VornTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lists `dir` as the mount point of a vfat flash drive.
  void MountFlashDrive(const std::filesystem::path& dir);

  std::filesystem::path work_;
  std::filesystem::path cache_;
  std::filesystem::path mounts_;

 private:
  std::filesystem::path old_cwd_;
  std::string old_cache_;
  bool had_cache_ = false;
};

}  // namespace vorn_test
