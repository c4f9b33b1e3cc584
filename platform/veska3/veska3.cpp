// The stand-in of the reader library: no reader, or one simulated reader
// (platform/veska3/simulated_reader.h).

#include "platform/veska3/veska3.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/veska3/simulated_reader.h"

namespace ostrek::veska {
namespace {

// Frame-size type and channel selector of every capture code, as the reader
// firmware defines them.
struct CaptureCode {
  int frame_size_type;
  int channel_selector;
};
constexpr CaptureCode kCaptureCodes[] = {
    {0, 0}, {2, 1}, {2, 0}, {2, 2}, {2, 1}, {2, 0}, {2, 2},
    {1, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 0}, {1, 2}, {0, 0},
};
constexpr int kCaptureCodeCount = static_cast<int>(std::size(kCaptureCodes));

constexpr int kNoReader = 1;
constexpr int kBadSimulation = 2;
constexpr int kBadArgument = 3;

struct State {
  std::mutex mutex;
  std::optional<SimulatedReader> override_reader;
  // The reader that answered the last initialisation; the one before stays
  // alive too, so that pixels a capture thread is still copying never vanish
  // under it.
  std::shared_ptr<SimulatedReader> active;
  std::shared_ptr<SimulatedReader> previous;
  tagREADER_DATA* reader_record = nullptr;
  int vendor_id = 0;
  int model_key = 0;
  int frame_size_code = -1;
  // The latest calls only: a service scanning for months must not keep them
  // all.
  std::deque<std::string> log;
};

void Record(State& state, std::string call) {
  if (state.log.size() >= kCallLogLimit) state.log.pop_front();
  state.log.push_back(std::move(call));
}

State& GetState() {
  static State state;
  return state;
}

// The reader to simulate now, or null: the override, else the folder of the
// environment variable. A folder that cannot be read is reported on standard
// error, since the library has no other channel for it.
std::shared_ptr<SimulatedReader> ResolveReader(State& state, int* failure) {
  if (state.override_reader) return std::make_shared<SimulatedReader>(*state.override_reader);
  const char* folder = std::getenv(kSimulatedScannerVariable);
  if (folder == nullptr || *folder == '\0') {
    *failure = kNoReader;
    return nullptr;
  }
  try {
    auto reader = std::make_shared<SimulatedReader>(LoadSimulatedReader(folder));
    if (const char* time = std::getenv(kSimulatedCaptureTimeVariable); time != nullptr && *time != '\0') {
      char* end = nullptr;
      const long milliseconds = std::strtol(time, &end, 10);
      if (*end != '\0' || milliseconds < 0 || milliseconds > 60000) {
        throw std::runtime_error(std::string(kSimulatedCaptureTimeVariable) + " must be milliseconds from 0 to 60000");
      }
      reader->capture_time = std::chrono::milliseconds(milliseconds);
    }
    return reader;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simulated scanner: %s\n", e.what());
    *failure = kBadSimulation;
    return nullptr;
  }
}

bool Consistent(const SimulatedReader& reader) {
  const SimulatedImage& v = reader.visible;
  auto fits = [&](const SimulatedImage& image, int channels) {
    return image.channels == channels && image.width == v.width && image.height == v.height &&
           image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * channels;
  };
  return v.width > 0 && v.height > 0 && fits(reader.visible, 3) && fits(reader.infrared, 1) &&
         fits(reader.ultraviolet, 3);
}

int ReportSize(int32_t* width, int32_t* height) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  const bool ready = state.active != nullptr;
  if (width != nullptr) *width = ready ? state.active->visible.width : 0;
  if (height != nullptr) *height = ready ? state.active->visible.height : 0;
  return ready ? 0 : kNoReader;
}

}  // namespace

int SelectScanner(int vendor_id, int model_key) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.vendor_id = vendor_id;
  state.model_key = model_key;
  Record(state, "SelectScanner " + std::to_string(vendor_id) + " " + std::to_string(model_key));
  return 0;
}

int InitReaderEx(tagREADER_DATA* reader, PASSPORT_DATAEX* passport, const wchar_t*) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  Record(state, "InitReaderEx");
  if (reader == nullptr || passport == nullptr) return kBadArgument;
  // Whatever answers now replaces the reader of an earlier initialisation.
  state.previous = std::move(state.active);
  int failure = 0;
  std::shared_ptr<SimulatedReader> simulated = ResolveReader(state, &failure);
  if (!simulated) return failure;
  if (state.vendor_id != kSimulatedVendorId || simulated->answering_models.count(state.model_key) == 0) {
    return kNoReader;
  }
  if (!Consistent(*simulated)) {
    std::fprintf(stderr, "simulated scanner: the vis, ir and uv images differ in size or channels\n");
    return kBadSimulation;
  }
  state.active = std::move(simulated);
  state.reader_record = reader;
  state.frame_size_code = -1;
  reader->preview_pixels = nullptr;
  passport->colour_pixels = nullptr;
  passport->grey_pixels = nullptr;
  passport->ultraviolet_pixels = nullptr;
  passport->serial_number = state.active->serial_number;
  return 0;
}

int SetFrameSizeModeLC(int capture_code, bool, PASSPORT_DATAEX*) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  Record(state, "SetFrameSizeModeLC " + std::to_string(capture_code));
  if (!state.active) return kNoReader;
  if (capture_code < 0 || capture_code >= kCaptureCodeCount) return kBadArgument;
  state.frame_size_code = capture_code;
  return 0;
}

int GetAndDecodeImageLC(int capture_code, PASSPORT_DATAEX* passport, bool) {
  State& state = GetState();
  std::function<void(int)> hook;
  std::chrono::milliseconds capture_time{0};
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    Record(state, "GetAndDecodeImageLC " + std::to_string(capture_code));
    if (!state.active) return kNoReader;
    if (passport == nullptr || capture_code < 0 || capture_code >= kCaptureCodeCount) return kBadArgument;
    hook = state.active->on_capture;
    capture_time = state.active->capture_time;
  }
  if (capture_time.count() > 0) std::this_thread::sleep_for(capture_time);
  if (hook) hook(capture_code);
  std::lock_guard<std::mutex> lock(state.mutex);
  SimulatedReader* reader = state.active.get();
  if (reader == nullptr) return kNoReader;
  if (reader->decode_result != 0) return reader->decode_result;
  const CaptureCode code = kCaptureCodes[capture_code];
  uint8_t* pixels = nullptr;
  if (!reader->withhold_pixels) {
    switch (code.channel_selector) {
      case 0: pixels = reader->infrared.pixels.data(); break;
      case 1: pixels = reader->visible.pixels.data(); break;
      default: pixels = reader->ultraviolet.pixels.data(); break;
    }
  }
  if (code.frame_size_type == 0) {
    if (state.reader_record != nullptr) state.reader_record->preview_pixels = pixels;
    return 0;
  }
  switch (code.channel_selector) {
    case 0: passport->grey_pixels = pixels; break;
    case 1: passport->colour_pixels = pixels; break;
    default: passport->ultraviolet_pixels = pixels; break;
  }
  return 0;
}

int GetPreviewImageSizeEx(int32_t* width, int32_t* height) { return ReportSize(width, height); }
int GetNormalImageSizeEx(int32_t* width, int32_t* height) { return ReportSize(width, height); }
int GetFullImageSizeEx(int32_t* width, int32_t* height) { return ReportSize(width, height); }

int SetIdle() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  Record(state, "SetIdle");
  return 0;
}

void SetSimulatedReader(std::optional<SimulatedReader> reader) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.override_reader = std::move(reader);
}

std::vector<std::string> TakeCallLog() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::vector<std::string> calls(std::make_move_iterator(state.log.begin()), std::make_move_iterator(state.log.end()));
  state.log.clear();
  return calls;
}

}  // namespace ostrek::veska
