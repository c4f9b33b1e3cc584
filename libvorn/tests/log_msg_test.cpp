// The log: environment parsing with its bounds, the line format, the level
// filter, and rotation with numbered backups, all on temporary files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "libvorn/log_msg.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

namespace fs = std::filesystem;

struct NumberCase {
  const char* text;
  bool taken;
  uint32_t value;
};

TEST(LogNumber, LeadingDecimalNumberOnly) {
  const NumberCase cases[] = {{"7", true, 7},         {"102400", true, 102400}, {"12abc", true, 12},
                              {"-1", false, 0},        {"abc", false, 0},        {"", false, 0},
                              {" 5", false, 0},        {"4294967295", true, 4294967295u},
                              {"4294967296", false, 0}, {"99999999999999999999", false, 0}};
  for (const NumberCase& c : cases) {
    uint32_t value = 0;
    EXPECT_EQ(vorn::ParseLogNumber(c.text, &value), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  uint32_t value = 0;
  EXPECT_FALSE(vorn::ParseLogNumber(nullptr, &value));
}

struct EnvCase {
  const char *level, *size, *backups;
  vorn::LogConfig expected;
};

TEST(LogEnvironment, BadValuesKeepDefaultsAndBoundsApply) {
  const EnvCase cases[] = {
      {nullptr, nullptr, nullptr, {3, 104857600, 1}},
      {"7", "1000", "4", {3, 102400, 4}},   // level above 4 becomes 3; size at least 102400
      {"0", "200000", "0", {0, 200000, 0}},
      {"-1", "x", "-2", {3, 104857600, 1}},
      {"2", "99999999999", "3", {2, 104857600, 3}},
  };
  for (const EnvCase& c : cases) {
    const std::pair<const char*, const char*> vars[] = {
        {"VRCM_LOG_LEVEL", c.level}, {"VRCM_LOG_MAXSIZE", c.size}, {"VRCM_LOG_MAXBACKUPS", c.backups}};
    for (const auto& [name, value] : vars) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    const vorn::LogConfig config = vorn::LogConfigFromEnvironment();
    EXPECT_EQ(config.logMsgLevel, c.expected.logMsgLevel);
    EXPECT_EQ(config.maxFileSize, c.expected.maxFileSize);
    EXPECT_EQ(config.maxBackups, c.expected.maxBackups);
  }
  for (const char* name : {"VRCM_LOG_LEVEL", "VRCM_LOG_MAXSIZE", "VRCM_LOG_MAXBACKUPS"}) ::unsetenv(name);
}

class LogFileTest : public ::testing::Test {
 protected:
  void Configure(uint32_t level, uint32_t size = 104857600, uint32_t backups = 1) {
    vorn::LogConfig config;
    config.logMsgLevel = level;
    config.maxFileSize = size;
    config.maxBackups = backups;
    vorn::ConfigureLog(path_.string(), config);
  }
  void TearDown() override { Configure(vorn::LOG_WARN); }

  TempDir dir_;
  fs::path path_ = dir_.path() / "cx3lib.log";
};

// "YYYY-MM-DD HH:MM:SS.mmm " with digits where the pattern has 9.
bool IsStamp(const std::string& line) {
  const std::string pattern = "9999-99-99 99:99:99.999 ";
  if (line.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (pattern[i] == '9' ? !digit : line[i] != pattern[i]) return false;
  }
  return true;
}

TEST_F(LogFileTest, LineFormatAndLevelFilter) {
  Configure(vorn::LOG_INFO);
  vorn::print_log_msg(vorn::LOG_VERBOSE, "hidden %d", 1);
  vorn::print_log_msg(vorn::LOG_INFO, "shown %d %s", 2, "x");
  vorn::print_log_msg(vorn::LOG_ERROR, "bad");
  const std::string text = ReadText(path_);
  const size_t end = text.find('\n');
  ASSERT_NE(end, std::string::npos);
  const std::string first = text.substr(0, end), second = text.substr(end + 1);
  EXPECT_TRUE(IsStamp(first)) << first;
  EXPECT_EQ(first.substr(24), "[INFO] shown 2 x");
  EXPECT_TRUE(IsStamp(second)) << second;
  EXPECT_EQ(second.substr(24), "[ERROR] bad\n");
}

TEST_F(LogFileTest, LevelZeroWritesNothing) {
  Configure(0);
  vorn::print_log_msg(vorn::LOG_ERROR, "nothing");
  EXPECT_EQ(ReadText(path_), "");
}

TEST_F(LogFileTest, LongMessagesAreCut) {
  Configure(vorn::LOG_VERBOSE);
  const std::string long_text(5000, 'q');
  vorn::print_log_msg(vorn::LOG_INFO, "%s", long_text.c_str());
  const std::string text = ReadText(path_);
  EXPECT_EQ(text.size(), 24u + 7u + 1023u + 1u);  // stamp, "[INFO] ", 1023 bytes, newline
}

TEST_F(LogFileTest, PlantedLinkIsNotFollowed) {
  const fs::path target = dir_.path() / "elsewhere";
  WriteText(target, "keep");
  fs::remove(path_);
  fs::create_symlink(target, path_);
  Configure(vorn::LOG_VERBOSE);
  vorn::print_log_msg(vorn::LOG_ERROR, "into the link?");
  EXPECT_EQ(ReadText(target), "keep");
}

TEST_F(LogFileTest, RotatesAboveTheSizeKeepingTheBackups) {
  Configure(vorn::LOG_VERBOSE, 102400, 2);
  const std::string chunk(1000, 'r');
  for (int i = 0; i < 420; ++i) vorn::print_log_msg(vorn::LOG_INFO, "%d %s", i, chunk.c_str());
  // About 430 kB went out: the live file and two backups, none much above the limit.
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_TRUE(fs::exists(path_.string() + ".1"));
  EXPECT_TRUE(fs::exists(path_.string() + ".2"));
  EXPECT_FALSE(fs::exists(path_.string() + ".3"));
  for (const std::string& p : {path_.string(), path_.string() + ".1", path_.string() + ".2"})
    EXPECT_LE(fs::file_size(p), 102400u + 1100u) << p;
  EXPECT_NE(ReadText(path_).find("419 r"), std::string::npos);
  EXPECT_NE(ReadText(path_.string() + ".1").find(" rrr"), std::string::npos);
}

TEST_F(LogFileTest, RotationWithoutBackupsDeletes) {
  Configure(vorn::LOG_VERBOSE, 102400, 0);
  const std::string chunk(1000, 'z');
  for (int i = 0; i < 120; ++i) vorn::print_log_msg(vorn::LOG_INFO, "%s", chunk.c_str());
  EXPECT_FALSE(fs::exists(path_.string() + ".1"));
  EXPECT_LT(fs::file_size(path_), 102400u);
}

struct RotationCase {
  const char* what;
  uint32_t max_backups;
  std::vector<int> present;                      // backups before
  std::vector<std::pair<int, std::string>> after;  // backup -> content
};

TEST(RotateBackups, ShiftsAndDropsTheOldest) {
  const RotationCase cases[] = {
      {"full_set_drops_the_oldest", 2, {1, 2}, {{1, "log"}, {2, "b1"}}},
      {"room_keeps_all", 3, {1}, {{1, "log"}, {2, "b1"}}},
      {"gap_stops_the_shift", 5, {1, 3}, {{1, "log"}, {2, "b1"}, {3, "b3"}}},
      {"first_rotation", 1, {}, {{1, "log"}}},
  };
  for (const RotationCase& c : cases) {
    TempDir dir;
    const std::string log = (dir.path() / "x.log").string();
    WriteText(log, "log");
    for (int k : c.present) WriteText(log + "." + std::to_string(k), "b" + std::to_string(k));
    vorn::rotate_backups(log, c.max_backups);
    EXPECT_FALSE(fs::exists(log)) << c.what;
    for (const auto& [k, content] : c.after) EXPECT_EQ(ReadText(log + "." + std::to_string(k)), content) << c.what << k;
    EXPECT_FALSE(fs::exists(log + "." + std::to_string(c.max_backups + 1))) << c.what;
  }
}

}  // namespace
}  // namespace vorn_test
