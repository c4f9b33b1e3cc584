#include "pellix/device/device_settings.h"

#include <mutex>

namespace Ostrel::Device {
namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

DeviceSettings& Stored() {
  static DeviceSettings settings = DefaultDeviceSettings();
  return settings;
}

}  // namespace

DeviceSettings DefaultDeviceSettings() {
  DeviceSettings settings;
  settings.zero_vendor_id = OSTREL_ZERO_VENDOR_ID;
  return settings;
}

DeviceSettings CurrentDeviceSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return Stored();
}

void SetDeviceSettings(const DeviceSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Stored() = settings;
}

}  // namespace Ostrel::Device
