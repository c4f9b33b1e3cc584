#pragma once
// Run-time settings of the device library, with this build's defaults. The
// service keeps the defaults; tests and installations replace them.

#include <chrono>
#include <string>

namespace Ostrel::Device {

struct DeviceSettings {
  // USB vendor id passed with every model key to the closed reader library
  // (build setting OSTREL_ZERO_VENDOR_ID).
  int zero_vendor_id;
  // Folder of the camera correction settings files and their maps; empty:
  // the process's working directory.
  std::string settings_dir;
  // How long a camera waits for its automatic exposure to settle.
  std::chrono::milliseconds exposure_settle_limit{1000};
};

DeviceSettings DefaultDeviceSettings();
// A copy of the settings in force (thread-safe).
DeviceSettings CurrentDeviceSettings();
void SetDeviceSettings(const DeviceSettings& settings);

}  // namespace Ostrel::Device
