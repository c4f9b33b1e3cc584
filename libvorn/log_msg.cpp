#include "libvorn/log_msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vorn {
namespace {

constexpr uint32_t kMinFileSize = 102400;
constexpr const char* kLevelNames[] = {"NONE", "VERBOSE", "INFO", "WARN", "ERROR"};

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Backup(const std::string& path, uint32_t k) { return path + "." + std::to_string(k); }

class Logger {
 public:
  Logger() { Open(kDefaultLogPath, LogConfigFromEnvironment()); }
  ~Logger() {
    std::lock_guard<std::mutex> guard(file_lock_);
    CloseFile();
  }

  void Open(const std::string& path, const LogConfig& config) {
    std::lock_guard<std::mutex> guard(file_lock_);
    CloseFile();
    logPathname_ = path;
    level_ = config.logMsgLevel > 4 ? 3 : config.logMsgLevel;
    maxFileSize_ = config.maxFileSize < kMinFileSize ? kMinFileSize : config.maxFileSize;
    maxBackups_ = config.maxBackups;
    OpenFile();
  }

  void Write(uint32_t level, const char* format, va_list args) {
    const uint32_t threshold = level_;
    if (threshold == 0 || level < threshold) return;
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // "%s.%03d [%s] %s", within 1064 bytes.
    char line[1064];
    const int head = std::snprintf(line, sizeof line, "%s.%03d [%s] ", stamp, millis, kLevelNames[level < 5 ? level : 0]);
    const size_t used = head > 0 ? static_cast<size_t>(head) : 0;
    const size_t room = sizeof line - 1 - used;
    const size_t length = std::min(std::strlen(message), room);
    std::memcpy(line + used, message, length);
    line[used + length] = '\0';

    std::printf("%s\n", line);
    std::lock_guard<std::mutex> guard(file_lock_);
    if (logFile_ == nullptr) return;
    std::fprintf(logFile_, "%s\n", line);
    std::fflush(logFile_);
    RotateIfNeeded();
  }

 private:
  // The path is fixed and world-writable directories hold it: never follow a
  // planted symbolic link.
  void OpenFile() {
    const int fd = ::open(logPathname_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    logFile_ = ::fdopen(fd, "a");
    if (logFile_ == nullptr) ::close(fd);
  }

  void CloseFile() {
    if (logFile_ != nullptr) std::fclose(logFile_);
    logFile_ = nullptr;
  }

  void RotateIfNeeded() {
    struct stat st;
    if (::stat(logPathname_.c_str(), &st) != 0) return;
    if (static_cast<uint64_t>(st.st_size) <= maxFileSize_) return;
    CloseFile();
    rotate_backups(logPathname_, maxBackups_);
    OpenFile();
  }

  std::mutex file_lock_;
  std::string logPathname_;
  FILE* logFile_ = nullptr;
  std::atomic<uint32_t> level_{3};
  uint32_t maxFileSize_ = 104857600;
  uint32_t maxBackups_ = 1;
};

Logger& TheLogger() {
  static Logger logger;
  return logger;
}

}  // namespace

bool ParseLogNumber(const char* text, uint32_t* out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  uint64_t value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

LogConfig LogConfigFromEnvironment() {
  LogConfig config;
  uint32_t value = 0;
  if (ParseLogNumber(std::getenv("VRCM_LOG_LEVEL"), &value)) config.logMsgLevel = value;
  if (config.logMsgLevel > 4) config.logMsgLevel = 3;
  if (ParseLogNumber(std::getenv("VRCM_LOG_MAXSIZE"), &value)) config.maxFileSize = value;
  if (config.maxFileSize < kMinFileSize) config.maxFileSize = kMinFileSize;
  if (ParseLogNumber(std::getenv("VRCM_LOG_MAXBACKUPS"), &value)) config.maxBackups = value;
  return config;
}

void rotate_backups(const std::string& path, uint32_t maxBackups) {
  if (maxBackups == 0) {
    ::unlink(path.c_str());
    return;
  }
  uint32_t n = 1;
  for (uint32_t k = 1;; ++k) {
    if (!Exists(Backup(path, k))) {
      n = k;
      break;
    }
    if (k == maxBackups) {
      ::unlink(Backup(path, k).c_str());
      n = k;
      break;
    }
  }
  for (uint32_t k = n; k >= 2; --k) ::rename(Backup(path, k - 1).c_str(), Backup(path, k).c_str());
  ::rename(path.c_str(), Backup(path, 1).c_str());
}

void ConfigureLog(const std::string& path, const LogConfig& config) { TheLogger().Open(path, config); }

void print_log_msg(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    TheLogger().Write(level, format, args);
  } catch (...) {
    // Logging never fails its caller.
  }
  va_end(args);
}

}  // namespace vorn
