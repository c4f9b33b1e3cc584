#pragma once
// The library's log: one printf-style function that writes a time-stamped
// line to standard output and appends it to a size-limited file with
// numbered backups ("/var/tmp/cx3lib.log" unless redirected).

#include <cstdint>
#include <string>

namespace vorn {

enum : uint32_t { LOG_NONE = 0, LOG_VERBOSE = 1, LOG_INFO = 2, LOG_WARN = 3, LOG_ERROR = 4 };

inline constexpr const char* kDefaultLogPath = "/var/tmp/cx3lib.log";

struct LogConfig {
  uint32_t logMsgLevel = 3;           // lowest level written; 0 = off
  uint32_t maxFileSize = 104857600;   // rotate above this size (at least 102400)
  uint32_t maxBackups = 1;            // numbered backups kept; 0 = none
};

// Reads VRCM_LOG_LEVEL, VRCM_LOG_MAXSIZE and VRCM_LOG_MAXBACKUPS over the
// defaults; values that do not start with a non-negative decimal number that
// fits 32 bits keep the default. The level is at most 4 (else 3) and the size
// at least 102400.
LogConfig LogConfigFromEnvironment();

// Parses the leading decimal number of an environment value; false when the
// text does not start with a digit or the number does not fit 32 bits.
bool ParseLogNumber(const char* text, uint32_t* out);

// Shifts the numbered backups of `path` up by one (dropping the oldest when
// `maxBackups` are present) and renames the file itself to backup 1; with no
// backups allowed the file is deleted. Failures are ignored.
void rotate_backups(const std::string& path, uint32_t maxBackups);

// Reopens the log at `path` with `config` (the library's start-up does this
// with the default path and the environment; tests with a temporary file).
void ConfigureLog(const std::string& path, const LogConfig& config);

// Writes one line when `level` >= the configured level and logging is on.
void print_log_msg(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vorn
