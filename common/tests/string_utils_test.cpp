#include "common/string_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

using namespace qz::utils;

TEST(StringUtils, FileNamesAndExtensions) {
  EXPECT_EQ(GetFileName("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(GetFileName("dir/"), "");
  EXPECT_EQ(GetFileName("plain"), "plain");
  EXPECT_EQ(GetFileExtension("a.tar.gz"), "gz");
  EXPECT_EQ(GetFileExtension("dir.d/file"), "d/file");
  EXPECT_EQ(GetFileExtension("file"), "");
  EXPECT_EQ(GetFileExtension("trailing."), "");
}

TEST(StringUtils, DelimitedTokens) {
  struct Case {
    const char* list;
    const char* token;
    bool found;
  } cases[] = {
      {"flex_form_recog_stat_x|flex_form_recog_stat", "flex_form_recog_stat", true},  // a later occurrence
      {"ab|c", "b", false},
      {"ab|c", "c", true},
      {"ab|c", "ab", true},
      {"abc", "ab", false},
      {"", "", true},
      {"a||b", "", true},
      {"a|", "", true},
      {"|a", "", true},
      {"a|b", "", false},
      {"a|b", "a|b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsDelimitedToken(c.list, c.token, '|'), c.found) << c.list << " / " << c.token;
  }
}

TEST(StringUtils, SplitKeepsEmptyPiecesAndAppends) {
  std::vector<std::string> out{"kept"};
  SplitString(out, "a,,b,", ',');
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "", "b", ""}));
  std::vector<std::string> one;
  SplitString(one, "", ',');
  EXPECT_EQ(one, (std::vector<std::string>{""}));
}

TEST(StringUtils, SaveStringToFile) {
  const qz_testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  const std::string path = (dir / "out.bin").string();
  const std::string bytes("a\0b\r\n", 5);
  EXPECT_EQ(SaveStringToFile(path.c_str(), "a much longer previous content"), 0);
  EXPECT_EQ(SaveStringToFile(path.c_str(), bytes), 0);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), bytes);  // truncated, written raw
  EXPECT_EQ(SaveStringToFile(nullptr, bytes), -1);
  EXPECT_EQ(SaveStringToFile((dir / "missing" / "x").string().c_str(), bytes), -5);
}

}  // namespace
