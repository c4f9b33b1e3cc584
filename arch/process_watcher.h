#pragma once
// Measures the wall-clock time of a recognition run against a time limit. The
// run starts at the first Start after construction or Reset; later Starts do
// not move it. No lock: its session calls it under the session's mutex.

#include <chrono>
#include <cstdint>
#include <limits>

namespace qz::arch {

struct ProcessWatcherSettings {
  // Milliseconds; the largest value means no limit.
  std::int64_t time_limit_ms = std::numeric_limits<std::int64_t>::max();
};

class ProcessWatcher {
 public:
  explicit ProcessWatcher(const ProcessWatcherSettings& settings);
  virtual ~ProcessWatcher();

  void Start();
  // True when the whole milliseconds since the start exceed the limit. Before
  // any Start the time counts from the clock's epoch.
  bool IsTimeExceeded() const;
  // Clears the start: the next Start records a new one.
  void Reset();

 private:
  bool started_;
  std::int64_t time_limit_ms_;
  std::chrono::system_clock::time_point start_time_;
};

}  // namespace qz::arch
