#include "core/scanengine/scan_settings.h"

#include <malloc.h>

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

void KeepScanMemory() {
  // The largest threshold the C library takes for blocks served from its
  // heaps; setting both also stops it from moving them by itself.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace qz::scan
