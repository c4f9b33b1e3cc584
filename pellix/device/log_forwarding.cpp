#include "pellix/device/log_forwarding.h"

#include <glog/logging.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "libvorn/ostrel/log_line.h"

namespace Ostrel::Device {
namespace {

class ForwardingSink : public google::LogSink {
 public:
  void Set(LogForward forward) {
    std::lock_guard<std::mutex> guard(lock_);
    forward_ = std::make_shared<const LogForward>(std::move(forward));
  }

  std::shared_ptr<const LogForward> Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return forward_;
  }

  void send(google::LogSeverity severity, const char*, const char* base_filename, int line,
            const google::LogMessageTime&, const char* message, size_t message_len) override {
    const std::shared_ptr<const LogForward> forward = Get();
    if (forward == nullptr || !*forward) return;
    (*forward)(LevelOf(severity), base_filename != nullptr ? base_filename : "", line,
               std::string_view(message, message_len));
  }

 private:
  static LogLevel LevelOf(google::LogSeverity severity) {
    switch (severity) {
      case google::GLOG_INFO: return LogLevel::Info;
      case google::GLOG_WARNING: return LogLevel::Warning;
      case google::GLOG_ERROR: return LogLevel::Error;
      default: return LogLevel::Fatal;
    }
  }

  mutable std::mutex lock_;
  std::shared_ptr<const LogForward> forward_;
};

ForwardingSink& Sink() {
  static ForwardingSink* sink = [] {
    auto* made = new ForwardingSink();  // lives as long as the process: glog may log at exit
    google::AddLogSink(made);
    return made;
  }();
  return *sink;
}

// glog writes every line to standard error until it is initialised; once it
// is, without log files and with standard error only from FATAL on, the
// sinks alone receive the lines.
void QuietGlog() {
  if (!google::IsGoogleLoggingInitialized()) google::InitGoogleLogging("scan_service");
  for (google::LogSeverity s = google::GLOG_INFO; s < google::NUM_SEVERITIES; ++s) google::SetLogDestination(s, "");
  FLAGS_logtostderr = false;
  FLAGS_alsologtostderr = false;
  google::SetStderrLogging(google::GLOG_FATAL);
}

void LoudGlog() {
  google::SetStderrLogging(google::GLOG_INFO);
}

}  // namespace

void ForwardLogTo(LogForward forward) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const bool on = static_cast<bool>(forward);
  if (on) {
    Sink().Set(forward);
    QuietGlog();
    Ostrel::SetLogLineFunction([forward](Ostrel::LogLevel level, const std::string& text) {
      forward(level == Ostrel::LogLevel::Error ? LogLevel::Error : LogLevel::Info, "", 0, text);
    });
  } else {
    Ostrel::SetLogLineFunction(nullptr);
    LoudGlog();
    Sink().Set(nullptr);
  }
}

}  // namespace Ostrel::Device
