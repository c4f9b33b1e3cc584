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

// Every scan allocates its frames (megabytes each) afresh on the device's
// thread. By default the C library hands such blocks back to the system as
// soon as they are freed, so the next scan faults every page in anew, which
// costs more than the pixel copies themselves. This keeps freed memory in
// the process for reuse instead (blocks up to 32 MiB come from the heap, and
// heaps are not trimmed): the resident size then stays at the working set of
// the largest scan. The service calls it once at start-up, before any thread
// is made.
void KeepScanMemory();

}  // namespace qz::scan
