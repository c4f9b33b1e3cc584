#include "core/scanengine/rest/service_log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace qz::rest {
namespace {

// Upper-case level names, as operators' log tools expect them.
class UpperLevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& out) override {
    static constexpr const char* kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
    const std::string_view name = kNames[static_cast<int>(message.level)];
    out.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> LineFormatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<UpperLevelFlag>('*').set_pattern("%Y%m%d %H:%M:%S.%f UTC %t %* %v - %s:%#");
  return formatter;
}

// The service's sink: the request threads format their lines themselves and
// append them to a shared buffer (a short lock, no system call); a writer
// thread hands the buffer, a batch of whole lines, to the file or output sink
// every 100 ms, or at once when it grows large or a warning comes. The file
// sink rolls over between batches at its size limit.
class BatchingSink : public spdlog::sinks::sink {
 public:
  explicit BatchingSink(spdlog::sink_ptr target) : target_(std::move(target)), id_(++next_id_) {
    target_->set_pattern("%v");
    prototype_ = LineFormatter();
    writer_ = std::thread([this] { WriteLoop(); });
  }

  ~BatchingSink() override { Stop(); }

  void log(const spdlog::details::log_msg& message) override {
    // Each thread keeps its own copy of the formatter, which is not shared
    // safely.
    thread_local std::uint64_t formatter_owner = 0;
    thread_local std::unique_ptr<spdlog::formatter> formatter;
    if (formatter_owner != id_) {
      std::lock_guard<std::mutex> lock(prototype_mutex_);
      formatter = prototype_->clone();
      formatter_owner = id_;
    }
    spdlog::memory_buf_t line;
    formatter->format(message, line);
    std::unique_lock<std::mutex> lock(pending_mutex_);
    // A writer that cannot keep up makes the request threads wait rather
    // than the memory grow without end.
    drained_.wait(lock, [this] { return pending_.size() < kMaxPending || stopping_; });
    pending_.insert(pending_.end(), line.data(), line.data() + line.size());
    if (pending_.size() >= kWriteAt) wake_.notify_one();
  }

  void flush() override {
    WriteOut();
    std::lock_guard<std::mutex> lock(target_mutex_);
    target_->flush();
  }

  void set_pattern(const std::string& pattern) override {
    std::lock_guard<std::mutex> lock(prototype_mutex_);
    prototype_ = std::make_unique<spdlog::pattern_formatter>(pattern);
    id_ = ++next_id_;
  }

  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    std::lock_guard<std::mutex> lock(prototype_mutex_);
    prototype_ = std::move(formatter);
    id_ = ++next_id_;
  }

  // Writes out what is pending and ends the writer thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    drained_.notify_all();
    if (writer_.joinable()) writer_.join();
    flush();
  }

 private:
  static constexpr std::size_t kWriteAt = 256 * 1024;
  static constexpr std::size_t kMaxPending = 16 * 1024 * 1024;

  void WriteLoop() {
    std::unique_lock<std::mutex> lock(pending_mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_ || pending_.size() >= kWriteAt; });
      lock.unlock();
      WriteOut();
      {
        std::lock_guard<std::mutex> target_lock(target_mutex_);
        target_->flush();
      }
      lock.lock();
    }
  }

  void WriteOut() {
    std::vector<char> batch;
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      batch.swap(pending_);
      pending_.reserve(batch.capacity());
    }
    drained_.notify_all();
    if (batch.empty()) return;
    // The target adds the line end of the batch's last line itself.
    const std::size_t size = batch.back() == '\n' ? batch.size() - 1 : batch.size();
    const spdlog::details::log_msg message(spdlog::string_view_t(), spdlog::level::info,
                                           spdlog::string_view_t(batch.data(), size));
    std::lock_guard<std::mutex> lock(target_mutex_);
    try {
      target_->log(message);
    } catch (const std::exception&) {
      // A full disk loses lines, never the service.
    }
  }

  static std::atomic<std::uint64_t> next_id_;

  spdlog::sink_ptr target_;
  std::mutex target_mutex_;
  std::mutex prototype_mutex_;
  std::unique_ptr<spdlog::formatter> prototype_;
  std::atomic<std::uint64_t> id_;
  std::mutex pending_mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::vector<char> pending_;
  bool stopping_ = false;
  std::thread writer_;
};

std::atomic<std::uint64_t> BatchingSink::next_id_{0};

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

// Lines written before the log is set up, and after it is shut down.
std::shared_ptr<spdlog::logger> PlainStdoutLogger() {
  auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  auto made = std::make_shared<spdlog::logger>("scan_service", std::move(sink));
  made->set_formatter(LineFormatter());
  made->set_level(spdlog::level::debug);
  made->flush_on(spdlog::level::trace);
  return made;
}

std::shared_ptr<spdlog::logger>& CurrentLogger() {
  static std::shared_ptr<spdlog::logger> logger = PlainStdoutLogger();
  return logger;
}

std::shared_ptr<BatchingSink>& CurrentBatchingSink() {
  static std::shared_ptr<BatchingSink> sink;
  return sink;
}

std::atomic<spdlog::logger*> g_logger{nullptr};

void Install(std::shared_ptr<spdlog::logger> logger, std::shared_ptr<BatchingSink> sink) {
  std::shared_ptr<BatchingSink> old_sink;
  {
    std::lock_guard<std::mutex> lock(LogMutex());
    std::shared_ptr<spdlog::logger> old = CurrentLogger();
    CurrentLogger() = std::move(logger);
    g_logger.store(CurrentLogger().get());
    old_sink = std::exchange(CurrentBatchingSink(), std::move(sink));
    // A thread that read the old logger a moment ago may still use it; it is
    // kept for the process's life instead of freed here.
    static std::vector<std::shared_ptr<spdlog::logger>> retired;
    if (old) retired.push_back(std::move(old));
  }
  if (old_sink) old_sink->Stop();
}

}  // namespace

spdlog::logger& ServiceLog() {
  spdlog::logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger != nullptr) return *logger;
  std::lock_guard<std::mutex> lock(LogMutex());
  g_logger.store(CurrentLogger().get());
  return *CurrentLogger();
}

bool ParseLogLevel(const std::string& text, spdlog::level::level_enum& level) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::pair<const char*, spdlog::level::level_enum> kLevels[] = {
      {"TRACE", spdlog::level::trace}, {"DEBUG", spdlog::level::debug}, {"INFO", spdlog::level::info},
      {"WARN", spdlog::level::warn},   {"ERROR", spdlog::level::err},   {"FATAL", spdlog::level::critical}};
  for (const auto& [name, value] : kLevels) {
    if (upper == name) {
      level = value;
      return true;
    }
  }
  return false;
}

void SetUpServiceLog(const LogSettings& settings) {
  spdlog::sink_ptr target;
  if (settings.path.empty()) {
    target = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  } else {
    std::error_code error;
    if (!std::filesystem::is_directory(settings.path, error) || ::access(settings.path.c_str(), R_OK | W_OK | X_OK) != 0) {
      throw LogPathError("Log path " + settings.path + " does not exist or is not readable and writable");
    }
    const std::string base = settings.base_name.empty() ? std::string("scan_service") : settings.base_name;
    const std::size_t kept = settings.max_files == 0 ? kMaxKeptLogFiles : std::min(settings.max_files, kMaxKeptLogFiles);
    const std::size_t limit = static_cast<std::size_t>(std::max<std::uint64_t>(settings.size_limit, 1));
    try {
      target = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          (std::filesystem::path(settings.path) / (base + ".log")).string(), limit, kept);
    } catch (const spdlog::spdlog_ex& e) {
      throw LogPathError(std::string("Log file cannot be opened: ") + e.what());
    }
  }
  auto sink = std::make_shared<BatchingSink>(std::move(target));
  auto logger = std::make_shared<spdlog::logger>("scan_service", sink);
  logger->set_level(settings.level);
  logger->flush_on(spdlog::level::warn);
  Install(std::move(logger), std::move(sink));
}

void ShutDownServiceLog() {
  std::shared_ptr<spdlog::logger> plain = PlainStdoutLogger();
  plain->set_level(ServiceLog().level());
  Install(std::move(plain), nullptr);
}

}  // namespace qz::rest
