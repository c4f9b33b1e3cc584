// Dump files: one value per write inside {"data": [...]}, read back with
// jsoncpp; a value whose writing fails is dropped whole, a file that cannot
// be opened is lost silently, and names that would leave the directory are
// refused.

#include <gtest/gtest.h>

#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/json_dump_file.h"
#include "common/testing/jsoncpp_parse.h"

namespace {

Json::Value ReadJson(const std::string& path) {
  const std::string content = qz::common::testing::FileText(path);
  Json::Value root;
  std::string error;
  EXPECT_TRUE(qz::common::testing::JsoncppParse(content, &root, &error)) << error << content;
  return root;
}

class JsonDumpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dump_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(JsonDumpFileTest, ValuesGoIntoTheDataArray) {
  {
    qz::utils::JsonDumpFile empty("empty", folder_ + "/made");
  }
  EXPECT_EQ(ReadJson(folder_ + "/made/empty.json")["data"].size(), 0u);
  {
    qz::utils::JsonDumpFile file("values", folder_);
    file.WriteValue([](qz::yajl::Emitter& emitter) {
      emitter.OpenObject();
      emitter.Field("a", 1);
      emitter.CloseObject();
    });
    // A failing value leaves nothing behind.
    EXPECT_THROW(file.WriteValue([](qz::yajl::Emitter& emitter) {
                   emitter.OpenObject();
                   emitter.Field("nan", std::nan(""));
                 }),
                 std::runtime_error);
    file.AppendValue("[1, 2]\n");
  }
  const Json::Value root = ReadJson(folder_ + "/values.json");
  ASSERT_EQ(root["data"].size(), 2u);
  EXPECT_EQ(root["data"][0]["a"].asInt(), 1);
  EXPECT_EQ(root["data"][1][1].asInt(), 2);
}

TEST_F(JsonDumpFileTest, AnUnwritableFolderLosesTheDumpQuietly) {
  qz::utils::JsonDumpFile file("x", folder_ + "/no/such/parent");
  EXPECT_FALSE(file.IsOpen());
  file.AppendValue("{}");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/no"));
}

TEST(JsonDumpFileNames, NamesThatLeaveTheFolderAreRefused) {
  EXPECT_TRUE(qz::utils::IsSafeDumpName("surname"));
  EXPECT_TRUE(qz::utils::IsSafeDumpName("data_postprocessor_result-rus.passport"));
  for (const char* name : {"", "../x", "a/b", "a\\b", "..", "x..y"}) EXPECT_FALSE(qz::utils::IsSafeDumpName(name)) << name;
}

}  // namespace
