#pragma once
// Named debug channels. Components ask their logger whether it is enabled
// before preparing debug images or texts; in this system no logger ever is,
// so the guarded diagnostics cost nothing and are never produced.

#include <memory>
#include <string>

namespace qz::dbg {

class Logger {
 public:
  Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  bool IsEnabled() const { return false; }

 private:
  std::string text_;
};

// A logger for the channel `name`; the channel's name is not kept.
std::unique_ptr<Logger> CreateLogger(const std::string& name, int flags);

}  // namespace qz::dbg
