#pragma once
// The service's log: lines "YYYYMMDD HH:MM:SS.uuuuuu UTC thread LEVEL text -
// file:line". Until SetUpServiceLog runs, lines go to standard output. With a
// log path they go, through a background thread, to a file that rolls over
// at the size limit; without one, to standard output, also asynchronously.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

namespace qz::rest {

struct LogSettings {
  // Empty: standard output.
  std::string path;
  // The file's base name; empty gives "scan_service".
  std::string base_name;
  std::uint64_t size_limit = 100000000;
  // Old files kept besides the current one; 0 keeps them all (up to
  // kMaxKeptLogFiles).
  std::size_t max_files = 0;
  spdlog::level::level_enum level = spdlog::level::debug;
};

inline constexpr std::size_t kMaxKeptLogFiles = 10000;

// The log directory does not exist or cannot be written.
class LogPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the log. Throws LogPathError for an unusable path.
void SetUpServiceLog(const LogSettings& settings);
// Writes out what is queued and stops the background thread.
void ShutDownServiceLog();

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR" or "FATAL" (any case); false for
// anything else.
bool ParseLogLevel(const std::string& text, spdlog::level::level_enum& level);

spdlog::logger& ServiceLog();

}  // namespace qz::rest

#define QZ_LOG_AT(level, ...) \
  ::qz::rest::ServiceLog().log(::spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__func__)}, level, __VA_ARGS__)
#define QZ_LOG_TRACE(...) QZ_LOG_AT(::spdlog::level::trace, __VA_ARGS__)
#define QZ_LOG_DEBUG(...) QZ_LOG_AT(::spdlog::level::debug, __VA_ARGS__)
#define QZ_LOG_INFO(...) QZ_LOG_AT(::spdlog::level::info, __VA_ARGS__)
#define QZ_LOG_WARN(...) QZ_LOG_AT(::spdlog::level::warn, __VA_ARGS__)
#define QZ_LOG_ERROR(...) QZ_LOG_AT(::spdlog::level::err, __VA_ARGS__)
