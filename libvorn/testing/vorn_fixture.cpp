#include "libvorn/testing/vorn_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "libvorn/usb_backend.h"

namespace vorn_test {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> GoodFirmware() {
  std::vector<uint8_t> code(10000);
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7 + 3);
  return MakeFirmwareImage({{0x40000000, code}, {0x40003000, {1, 2, 3, 4, 5, 6, 7, 8}}}, 0x40000000);
}

void VornTest::SetUp() {
  for (const char* name : {"VRCM_FIRMWARE_DIR", "VRCM_CONFIG_DIR", "VRCM_PLUGIN_DIR"}) ::unsetenv(name);
  log_path_ = dir_.path() / "cx3lib.log";
  SetLogLevel(vorn::LOG_WARN);
  firmware_dir_ = dir_.path() / "firmware";
  std::filesystem::create_directories(firmware_dir_);
  for (const char* name : {"fw0802.img", "fw0803.img", "fw0805.img", "fw0806.img", "fw0807.img", "fw0808.img"})
    WriteFile(firmware_dir_ / name, GoodFirmware());

  settings_ = vorn::DefaultSettings();
  settings_.camera_vendor_id = kTestVendor;
  settings_.firmware_dir = firmware_dir_.string();
  settings_.timing.thread_handshake = std::chrono::milliseconds(3000);
  settings_.timing.frame_wait = std::chrono::milliseconds(3000);
  settings_.timing.reenumeration_pause = std::chrono::milliseconds(0);
  settings_.timing.reenumeration_limit = std::chrono::milliseconds(2000);
  settings_.timing.firmware_jump_pause = std::chrono::milliseconds(0);
  settings_.timing.sync_pause = std::chrono::milliseconds(0);
  settings_.timing.pause_poll = std::chrono::milliseconds(1);
  vorn::SetSettings(settings_);

  bus_ = std::make_shared<SimUsb>();
  vorn::SetUsbBackend(bus_);
}

void VornTest::TearDown() {
  EXPECT_EQ(CloseAllCameras(), 0);
  SetAccessKey(0);
  vorn::SetUsbBackend(nullptr);
  vorn::SetSettings(vorn::DefaultSettings());
  for (const char* name : {"VRCM_FIRMWARE_DIR", "VRCM_CONFIG_DIR", "VRCM_PLUGIN_DIR"}) ::unsetenv(name);
}

void VornTest::SetLogLevel(uint32_t level) {
  vorn::LogConfig config;
  config.logMsgLevel = level;
  vorn::ConfigureLog(log_path_.string(), config);
}

std::shared_ptr<SimCamera> VornTest::OpenOne(const SimOptions& options) {
  std::shared_ptr<SimCamera> camera = bus_->Add(options);
  EXPECT_EQ(OpenAllCameras(), 0);
  return camera;
}

size_t VornTest::FrameBytes(int32_t did) {
  return static_cast<size_t>(GetHRes(did)) * static_cast<size_t>(GetVRes(did));
}

void CalibrationTest::SetUp() {
  VornTest::SetUp();
  work_ = dir_.path() / "work";
  cache_ = dir_.path() / "cache";
  mounts_ = dir_.path() / "mounts";
  std::filesystem::create_directories(work_);
  std::filesystem::create_directories(cache_);
  WriteText(mounts_, "proc /proc proc rw 0 0\n");
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(work_);
  if (const char* old = std::getenv("OSTREL_LC_PATH")) {
    old_cache_ = old;
    had_cache_ = true;
  }
  ::setenv("OSTREL_LC_PATH", cache_.c_str(), 1);
  settings_.mounts_file = mounts_.string();
  settings_.timing.flash_poll = std::chrono::milliseconds(5);
  settings_.timing.flash_limit = std::chrono::milliseconds(300);
  vorn::SetSettings(settings_);
}

void CalibrationTest::TearDown() {
  std::filesystem::current_path(old_cwd_);
  if (had_cache_) ::setenv("OSTREL_LC_PATH", old_cache_.c_str(), 1);
  else ::unsetenv("OSTREL_LC_PATH");
  VornTest::TearDown();
}

void CalibrationTest::MountFlashDrive(const std::filesystem::path& dir) {
  WriteText(mounts_, "proc /proc proc rw 0 0\n/dev/sdz1 " + dir.string() + " vfat rw,relatime 0 0\n");
}

}  // namespace vorn_test
