#pragma once
// The capture thread of one device with its stop signal. One thread serves
// every capture of the device: it starts with the first capture and waits
// for the next one between captures, so that a scan costs no thread of its
// own. The signal is a one-shot promise made fresh for every capture, so a
// signal set for one capture never ends the next; the capture polls the
// matching future between its steps and, at the end of a scan, waits on it
// before it returns.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace Ostrel::Device {

class CaptureWorker {
 public:
  using StopFuture = std::shared_future<void>;

  CaptureWorker() = default;
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;
  ~CaptureWorker() {
    Stop();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Ends the running capture, then runs `body` on the worker thread with the
  // fresh stop signal.
  void Start(std::function<void(StopFuture)> body) {
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = std::promise<void>();
    signalled_ = false;
    StopFuture future = stop_.get_future().share();
    job_ = [body = std::move(body), future]() mutable { body(std::move(future)); };
    busy_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
    wake_.notify_all();
  }

  // Sets the stop signal and waits until the capture has returned; nothing
  // when none runs. Called by the capture itself, it only sets the signal.
  void Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!busy_) return;
    if (!signalled_) {
      signalled_ = true;
      stop_.set_value();
    }
    if (std::this_thread::get_id() == thread_.get_id()) return;
    done_.wait(lock, [this] { return !busy_; });
  }

  // Whether a capture was started and has not returned.
  bool Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
  }

  // Whether the stop signal is set, without waiting.
  static bool StopRequested(const StopFuture& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (!job_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      // A capture started from within the one that just returned is still
      // to run.
      busy_ = static_cast<bool>(job_);
      done_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::promise<void> stop_;
  bool signalled_ = false;
  std::function<void()> job_;
  // A capture is waiting or running.
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace Ostrel::Device
