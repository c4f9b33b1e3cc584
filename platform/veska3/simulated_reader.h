#pragma once
// What the stand-in reader library simulates, and the controls that tests and
// demonstrations use. A simulated reader answers the model keys it lists and
// delivers fixed images: the visible-light image for channel selector 1, the
// infrared image (grey) for selector 0 and for the preview, the ultraviolet
// image for selector 2. Every frame-size type reports the images' size.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrek::veska {

// The environment variable naming the folder of a simulated reader.
inline constexpr const char* kSimulatedScannerVariable = "SCAN_SERVICE_SIMULATED_SCANNER";

// Milliseconds that every capture of the reader of that folder takes (0 by
// default), as a real reader's would.
inline constexpr const char* kSimulatedCaptureTimeVariable = "SCAN_SERVICE_SIMULATED_CAPTURE_MS";

// The vendor id under which the simulated reader answers.
inline constexpr int kSimulatedVendorId = 6442;

struct SimulatedImage {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 (grey) or 3 (red, green, blue)
  std::vector<uint8_t> pixels;  // rows back to back, no padding
};

struct SimulatedReader {
  std::set<int> answering_models = {531};
  uint32_t serial_number = 1;
  SimulatedImage visible;      // 3 channels
  SimulatedImage infrared;     // 1 channel
  SimulatedImage ultraviolet;  // 3 channels
  // Non-zero: GetAndDecodeImageLC fails with this code.
  int decode_result = 0;
  // The capture reports success but leaves the record's pointer null.
  bool withhold_pixels = false;
  // Called (outside the library's lock) at the start of every capture with
  // its code; a test may block here to hold a capture in progress.
  std::function<void(int capture_code)> on_capture;
  // How long every capture takes.
  std::chrono::milliseconds capture_time{0};
};

// The most calls TakeCallLog keeps; older ones are dropped.
inline constexpr std::size_t kCallLogLimit = 1024;

// Reads "vis", "ir" and "uv" (any extension) from the folder and converts
// them to 3, 1 and 3 channels. The three must have one size. Throws
// std::runtime_error naming the file and the reason.
SimulatedReader LoadSimulatedReader(const std::string& folder);

// Replaces what the library simulates from now on (the next InitReaderEx);
// std::nullopt goes back to the environment variable.
void SetSimulatedReader(std::optional<SimulatedReader> reader);

// The calls the library received since the last take, one text each:
// "SelectScanner <vendor> <model>", "InitReaderEx", "SetFrameSizeModeLC <code>",
// "GetAndDecodeImageLC <code>", "SetIdle" (size queries are not recorded):
// the latest kCallLogLimit of them.
std::vector<std::string> TakeCallLog();

}  // namespace ostrek::veska
