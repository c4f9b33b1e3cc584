#include "core/scanengine/scan_settings.h"

#include <mutex>

namespace qz::scan {
namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

ScanSettings& Stored() {
  static ScanSettings settings;
  return settings;
}

}  // namespace

ScanSettings GetScanSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return Stored();
}

void SetScanSettings(const ScanSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Stored() = settings;
}

}  // namespace qz::scan
