#pragma once
// A scanner device for the scan engine's tests: it delivers prepared frames
// on a capture thread of its own, as a real device does, and can refuse to
// start, report errors, leave lights out or never finish.

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pellix/device/capture_worker.h"
#include "pellix/device/device_interface.h"

namespace scan_test {

class FakeDevice : public Ostrel::Device::ScannerInterface {
 public:
  explicit FakeDevice(std::string name) : name_(std::move(name)) {}
  ~FakeDevice() override { worker_.Stop(); }

  std::string name() override { return name_; }
  float glassWidth() override { return 100; }
  float glassHeight() override { return 70; }
  void setMaster(Ostrel::Device::ScannerMaster* master) override {
    if (!attach_error.empty()) throw std::runtime_error(attach_error);
    master_ = master;
  }
  void releaseMaster() override {
    worker_.Stop();
    master_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    ++releases_;
  }
  void startPreview() override {}
  using ScannerInterface::scan;
  void scan(std::set<Ostrel::Light> lights) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      scans_.push_back(lights);
    }
    if (!scan_error.empty()) throw std::runtime_error(scan_error);
    worker_.Start([this, lights](Ostrel::Device::CaptureWorker::StopFuture stop) { Run(lights, stop); });
  }
  void stop() override {
    worker_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    ++stops_;
  }

  std::vector<std::set<Ostrel::Light>> Scans() {
    std::lock_guard<std::mutex> lock(mutex_);
    return scans_;
  }
  int Stops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
  }
  int Releases() {
    std::lock_guard<std::mutex> lock(mutex_);
    return releases_;
  }

  // Frames by light; a requested light without a frame is not delivered.
  std::map<Ostrel::Light, Ostrel::Image> frames;
  std::string attach_error;     // setMaster throws this
  std::string scan_error;       // scan throws this
  std::string device_error;     // reported before the end
  bool never_finish = false;    // no onFinished; the thread waits for stop

 private:
  void Run(const std::set<Ostrel::Light>& lights, const Ostrel::Device::CaptureWorker::StopFuture& stop) {
    for (Ostrel::Light light : {Ostrel::Light::White, Ostrel::Light::IR, Ostrel::Light::UV}) {
      if (!lights.empty() && lights.count(light) == 0) continue;
      const auto frame = frames.find(light);
      if (frame == frames.end() || master_ == nullptr) continue;
      if (light == Ostrel::Light::White) master_->onWhiteImage(frame->second);
      if (light == Ostrel::Light::IR) master_->onIrImage(frame->second);
      if (light == Ostrel::Light::UV) master_->onUvImage(frame->second);
    }
    if (master_ != nullptr && !device_error.empty()) master_->onDeviceError(device_error);
    if (master_ != nullptr && !never_finish) master_->onFinished();
    stop.wait();
  }

  std::string name_;
  Ostrel::Device::ScannerMaster* master_ = nullptr;
  Ostrel::Device::CaptureWorker worker_;
  std::mutex mutex_;
  std::vector<std::set<Ostrel::Light>> scans_;
  int stops_ = 0;
  int releases_ = 0;
};

// A frame of the given format whose bytes count up from `seed`.
inline Ostrel::Image Frame(int width, int height, Ostrel::PixelFormat format, int seed = 0) {
  Ostrel::Image image(static_cast<size_t>(width), static_cast<size_t>(height), format);
  for (size_t i = 0; i < image.size(); ++i) image.data()[i] = static_cast<uint8_t>(i * 13 + seed);
  return image;
}

}  // namespace scan_test
