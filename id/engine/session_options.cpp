#include "id/engine/session_options.h"

#include <limits>
#include <locale>
#include <sstream>

namespace qz::id {

std::optional<std::int64_t> ParseSessionTimeoutMs(const std::string& value) {
  std::istringstream in(value);
  in.imbue(std::locale::classic());
  float seconds = 0.0f;
  // A failed read leaves 0, an overflowing one the largest float of its sign.
  in >> seconds;
  if (!(seconds > 0.0f)) return std::nullopt;
  const float milliseconds = seconds * 1000.0f + 0.5f;
  // 2^63 is exactly representable in single precision; anything at or above
  // it would overflow the conversion.
  constexpr float kLimit = 9223372036854775808.0f;
  if (!(milliseconds < kLimit)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(milliseconds);
}

std::int32_t ParseThreadBound(const std::string& value) {
  std::size_t i = 0;
  const auto is_blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (i < value.size() && is_blank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  // Accumulated as a magnitude that saturates just past the 32-bit range, so
  // any number of digits is read without overflow.
  constexpr std::int64_t kSaturated = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    magnitude = magnitude * 10 + (value[i] - '0');
    if (magnitude > kSaturated) magnitude = kSaturated;
    ++i;
  }
  const std::int64_t number = negative ? -magnitude : magnitude;
  if (number > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (number < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace qz::id
