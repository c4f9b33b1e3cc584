#pragma once
// A ScannerMaster for tests: records every call in order (images with their
// handles) and lets the test wait, with a generous bound, for the end of a
// capture or for a number of preview frames.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pellix/device/device_interface.h"

namespace device_test {

// Long enough for a loaded machine; the waits end as soon as the event comes.
inline constexpr std::chrono::seconds kEventWait{60};

class RecordingMaster : public Ostrel::Device::ScannerMaster {
 public:
  struct Event {
    std::string kind;  // "preview", "white", "ir", "uv", "hook", "error", "finished"
    Ostrel::Image image;
    std::string text;
  };

  void onPreviewFrame(Ostrel::Image frame) override { Add({"preview", frame, ""}); }
  void onWhiteImage(Ostrel::Image image) override { Add({"white", image, ""}); }
  void onIrImage(Ostrel::Image image) override { Add({"ir", image, ""}); }
  void onUvImage(Ostrel::Image image) override { Add({"uv", image, ""}); }
  void onHook() override { Add({"hook", {}, ""}); }
  void onDeviceError(const std::string& text) override { Add({"error", {}, text}); }
  void onFinished() override { Add({"finished", {}, ""}); }

  // Waits until `count` events of the kind arrived; false on time-out.
  bool WaitFor(const std::string& kind, size_t count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kEventWait, [&] { return CountLocked(kind) >= count; });
  }

  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // The kinds in arrival order, e.g. "uv white ir finished".
  std::string Kinds() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string kinds;
    for (const Event& event : events_) kinds += (kinds.empty() ? "" : " ") + event.kind;
    return kinds;
  }

  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const Event& event : events_) {
      if (event.kind == "error") texts.push_back(event.text);
    }
    return texts;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  void Add(Event event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  size_t CountLocked(const std::string& kind) const {
    size_t n = 0;
    for (const Event& event : events_) n += event.kind == kind ? 1 : 0;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace device_test
