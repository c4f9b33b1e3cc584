#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "id/engine/session_options.h"

namespace qz::id {
namespace {

constexpr std::int64_t kNoLimitInPractice = std::numeric_limits<std::int64_t>::max();

TEST(SessionOptionsTest, TimeoutIsReadAsSecondsLikeACLocaleStream) {
  const struct {
    const char* value;
    std::optional<std::int64_t> limit_ms;
    const char* what;
  } cases[] = {
      {"2.5", 2500, "seconds to milliseconds"},
      {"0.0004", 0, "0.4 ms plus 0.5 truncates to 0"},
      {"1.5s", 1500, "reading stops at the letter"},
      {"  3", 3000, "leading blanks skipped"},
      {"+2", 2000, "explicit sign"},
      {".5", 500, "no integer part"},
      {"0", std::nullopt, "zero is no limit"},
      {"-3", std::nullopt, "negative is no limit"},
      {"abc", std::nullopt, "text without a number"},
      {"", std::nullopt, "empty text"},
      {"inf", std::nullopt, "infinity is not read"},
      {"nan", std::nullopt, "not a number is not read"},
      {"1e", std::nullopt, "incomplete exponent"},
      {"1e-50", std::nullopt, "underflow reads as zero"},
      {"1e39", kNoLimitInPractice, "overflow is the largest limit"},
      {"-1e39", std::nullopt, "negative overflow is no limit"},
      {"3e38", kNoLimitInPractice, "milliseconds overflow 64 bits"},
      {"9.3e15", kNoLimitInPractice, "just past 2^63 ms"},
      {"1000000", 1000000000, "large but representable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSessionTimeoutMs(c.value), c.limit_ms) << c.what << ": \"" << c.value << "\"";
  }
}

TEST(SessionOptionsTest, ThreadBoundIsReadLikeStrtolAndClamped) {
  const struct {
    const char* value;
    std::int32_t bound;
    const char* what;
  } cases[] = {
      {"3", 3, "plain"},
      {" 3", 3, "leading blank"},
      {"\t+4x", 4, "sign and trailing text"},
      {"-2", -2, "negative"},
      {"0", 0, "zero"},
      {"x", 0, "a letter first"},
      {"", 0, "empty"},
      {"0x10", 0, "base 10 only"},
      {"2147483647", 2147483647, "largest 32-bit"},
      {"2147483648", 2147483647, "clamped above"},
      {"99999999999999999999999999", 2147483647, "many digits"},
      {"-99999999999999999999999999", -2147483647 - 1, "clamped below"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseThreadBound(c.value), c.bound) << c.what << ": \"" << c.value << "\"";
  }
}

TEST(SessionOptionsTest, OnlyExactTrueSwitchesOn) {
  EXPECT_TRUE(IsOptionTrue("true"));
  for (const char* value : {"True", "1", "TRUE", " true", "true ", ""}) {
    EXPECT_FALSE(IsOptionTrue(value)) << value;
  }
}

}  // namespace
}  // namespace qz::id
