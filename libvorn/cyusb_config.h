#pragma once
// The transport layer's configuration file, "cyusb.conf": which USB devices
// are cameras, and how many frames a capture thread discards after starting.
//
//   # comment
//   LogFile /path        PIDFile /path        NumFrToSkip 3
//   <VPD>
//   04b4 0803 camera
//   </VPD>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn {

struct VpdEntry {
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string desc;  // at most 29 characters
};

struct CyusbConfig {
  std::vector<VpdEntry> vpd;  // devices of interest, at most 99 from a file
  bool has_numFTS = false;
  uint8_t numFTS = 1;
  std::string logfile;  // stored, not used
  std::string pidfile;  // stored, not used
};

inline constexpr size_t kMaxConfigLine = 119;
inline constexpr size_t kMaxVpdFromFile = 99;

// Parses an open configuration file. An unknown key or a value that is not
// what its key needs logs "Error in config file(<path>): <line>" and gives
// -2 (libusb's invalid-parameter code); the host process is never ended.
int ParseCyusbConfig(FILE* file, const std::wstring& path, CyusbConfig& config);

}  // namespace vorn
