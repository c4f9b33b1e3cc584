#pragma once
// The camera scanner over the camera library with a simulated camera (the
// camera library's own test fixture): a camera of product 2050 (M-ALPHA-04),
// device id 0x1234, serial "SN-0001", preview 320 x 240 and full 640 x 480
// frames, and a private folder for the settings files. The camera library's
// own light compensation finds no calibration on the camera (a private cache
// and no flash drive) and looks for one only briefly.

#include <chrono>
#include <filesystem>
#include <memory>

#include "libvorn/settings.h"
#include "libvorn/testing/vorn_fixture.h"
#include "pellix/device/cx3.h"
#include "pellix/device/device_settings.h"

namespace device_test {

inline constexpr int32_t kCameraId = 0x1234;

class Cx3Test : public vorn_test::CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    settings_.timing.flash_limit = std::chrono::milliseconds(20);
    vorn::SetSettings(settings_);
    settings_dir_ = dir_.path() / "settings";
    std::filesystem::create_directories(settings_dir_);
    Ostrel::Device::DeviceSettings settings = Ostrel::Device::DefaultDeviceSettings();
    settings.settings_dir = settings_dir_.string();
    Ostrel::Device::SetDeviceSettings(settings);
  }
  void TearDown() override {
    Ostrel::Device::SetDeviceSettings(Ostrel::Device::DefaultDeviceSettings());
    CalibrationTest::TearDown();
  }

  std::shared_ptr<vorn_test::SimCamera> OpenCamera(vorn_test::SimOptions options = {}) {
    options.pid = 0x0802;
    return OpenOne(options);
  }

  std::filesystem::path SettingsFile() const { return settings_dir_ / "settings-SN-0001.json"; }

  std::filesystem::path settings_dir_;
};

}  // namespace device_test
