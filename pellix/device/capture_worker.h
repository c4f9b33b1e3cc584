#pragma once
// The capture thread of one device with its stop signal. The signal is a
// one-shot promise made fresh for every capture, so a signal set for one
// capture never ends the next; the thread polls the matching future between
// its steps and, at the end of a scan, waits on it before it returns.

#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace Ostrel::Device {

class CaptureWorker {
 public:
  using StopFuture = std::shared_future<void>;

  CaptureWorker() = default;
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;
  ~CaptureWorker() { Stop(); }

  // Ends the running capture, then runs `body` on a new thread with the
  // fresh stop signal.
  void Start(std::function<void(StopFuture)> body) {
    Stop();
    stop_ = std::promise<void>();
    StopFuture future = stop_.get_future().share();
    thread_ = std::thread([body = std::move(body), future]() mutable { body(std::move(future)); });
  }

  // Sets the stop signal and joins; nothing when no thread runs.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_.set_value();
    thread_.join();
  }

  bool Running() const { return thread_.joinable(); }

  // Whether the stop signal is set, without waiting.
  static bool StopRequested(const StopFuture& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

 private:
  std::promise<void> stop_;
  std::thread thread_;
};

}  // namespace Ostrel::Device
