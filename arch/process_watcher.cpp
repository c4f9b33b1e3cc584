#include "arch/process_watcher.h"

namespace qz::arch {

ProcessWatcher::ProcessWatcher(const ProcessWatcherSettings& settings)
    : started_(false), time_limit_ms_(settings.time_limit_ms), start_time_() {}

ProcessWatcher::~ProcessWatcher() = default;

void ProcessWatcher::Start() {
  if (started_) return;
  started_ = true;
  start_time_ = std::chrono::system_clock::now();
}

bool ProcessWatcher::IsTimeExceeded() const {
  const auto elapsed = std::chrono::system_clock::now() - start_time_;
  const std::int64_t elapsed_ms =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
  return time_limit_ms_ < elapsed_ms;
}

void ProcessWatcher::Reset() {
  started_ = false;
  start_time_ = std::chrono::system_clock::now();
}

}  // namespace qz::arch
