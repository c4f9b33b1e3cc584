#pragma once
// Readings of the document session's options. Option values come from
// callers and requests: every reading is total, so no text can make the
// session crash, overflow or hang.

#include <cstdint>
#include <optional>
#include <string>

namespace qz::id {

// A switch is on only when its value is exactly "true".
inline bool IsOptionTrue(const std::string& value) { return value == "true"; }

// "sessionTimeout": seconds as a single-precision number, read the way a C
// locale stream reads it (leading blanks skipped, reading stops at the first
// character that does not fit). The limit in milliseconds is seconds * 1000 +
// 0.5 in single precision, truncated; a value too large for that is the
// largest limit, i.e. none in practice. No limit (nullopt) for a value of 0
// or less, or for text that does not begin with a number.
std::optional<std::int64_t> ParseSessionTimeoutMs(const std::string& value);

// "constrainMultiThreading": a decimal integer read the way strtol reads base
// 10 (leading blanks and a sign allowed, digits up to the first other
// character, 0 when there are none), clamped to the signed 32-bit range.
std::int32_t ParseThreadBound(const std::string& value);

}  // namespace qz::id
