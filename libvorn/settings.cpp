#include "libvorn/settings.h"

#include <mutex>

#ifndef VORN_CAMERA_VENDOR_ID
#define VORN_CAMERA_VENDOR_ID 0x04B4
#endif
#ifndef VORN_FACTORY_CODE
#define VORN_FACTORY_CODE 90573
#endif
#ifndef VORN_SERVICE_CODE
#define VORN_SERVICE_CODE 91682
#endif
#ifndef VORN_FIRMWARE_DIR
#define VORN_FIRMWARE_DIR ""
#endif

namespace vorn {
namespace {

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

Settings& Stored() {
  static Settings settings = DefaultSettings();
  return settings;
}

}  // namespace

Settings DefaultSettings() {
  Settings s{};
  s.camera_vendor_id = static_cast<uint16_t>(VORN_CAMERA_VENDOR_ID);
  s.factory_code = VORN_FACTORY_CODE;
  s.service_code = VORN_SERVICE_CODE;
  s.firmware_dir = VORN_FIRMWARE_DIR;
  s.mounts_file = "/proc/mounts";
  return s;
}

Settings CurrentSettings() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return Stored();
}

Timing CurrentTiming() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return Stored().timing;
}

void SetSettings(const Settings& settings) {
  std::lock_guard<std::mutex> guard(SettingsLock());
  Stored() = settings;
}

}  // namespace vorn
