#pragma once
// Build- and run-time settings of the camera library: the camera maker's USB
// vendor id, the access codes, where the library's own firmware images live,
// and every wait of the protocol. The defaults come from the build
// (CMake cache variables); tests replace them through SetSettings.
//
// Access codes are secrets of the installation: never log them.

#include <chrono>
#include <cstdint>
#include <string>

namespace vorn {

struct Timing {
  // Thread start and stop handshakes.
  std::chrono::milliseconds thread_handshake{10000};
  // How long ItfCaptureFrame waits for a frame.
  std::chrono::milliseconds frame_wait{10000};
  // Pause after the firmware downloads, before the devices are listed again.
  std::chrono::milliseconds reenumeration_pause{500};
  // Longest wait for the devices to come back with their firmware.
  std::chrono::milliseconds reenumeration_limit{10000};
  // Pause between the last firmware section and the jump request.
  std::chrono::milliseconds firmware_jump_pause{1000};
  // Pause between a synchronisation block and its reply.
  std::chrono::milliseconds sync_pause{10};
  // Sleep of a paused capture thread between checks.
  std::chrono::milliseconds pause_poll{10};
  // Waiting for the camera's flash drive to be mounted: pause between looks,
  // and how long to look.
  std::chrono::milliseconds flash_poll{300};
  std::chrono::milliseconds flash_limit{10000};
};

struct Settings {
  uint16_t camera_vendor_id;
  int32_t factory_code;
  int32_t service_code;
  // Directory holding the library's own firmware images (fwXXXX.img); empty:
  // the library carries none, and only images found on disk are used.
  std::string firmware_dir;
  // The table of mounted file systems searched for the camera's flash drive.
  std::string mounts_file;
  Timing timing;
};

// The defaults of this build.
Settings DefaultSettings();

// A copy of the settings in force (thread-safe).
Settings CurrentSettings();
Timing CurrentTiming();

// Replaces the settings (tests; never exported).
void SetSettings(const Settings& settings);

}  // namespace vorn
