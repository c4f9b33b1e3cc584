#pragma once
// Run-time settings of the scan engine. The service may replace the defaults
// from its configuration; tests shorten them.

#include <chrono>

namespace qz::scan {

struct ScanSettings {
  // How long a scan waits for its device to report the end. A device that
  // sends nothing within this time is stopped and the scan fails with a
  // message that says so, so that one stuck device cannot hold every later
  // scan.
  std::chrono::milliseconds scan_timeout{60000};
};

// A copy of the settings in force (thread-safe).
ScanSettings GetScanSettings();
void SetScanSettings(const ScanSettings& settings);

}  // namespace qz::scan
