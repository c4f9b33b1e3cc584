// The data-file search and the small file-system helpers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "libvorn/file_helpers.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

namespace fs = std::filesystem;

class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VRCM_FIRMWARE_DIR", "VRCM_CONFIG_DIR", "VRCM_PLUGIN_DIR"}) ::unsetenv(name);
  }
  void TearDown() override { SetUp(); }
  TempDir dir_;
};

TEST_F(FileHelpersTest, FindFileSearchesTheDirectoriesInOrder) {
  EXPECT_EQ(vorn::find_file(L"cyusb.conf"), L"cyusb.conf");
  fs::create_directories(dir_.path() / "config");
  fs::create_directories(dir_.path() / "plugin");
  fs::create_directories(dir_.path() / "firmware");
  WriteText(dir_.path() / "plugin" / "cyusb.conf", "");
  ::setenv("VRCM_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
  ::setenv("VRCM_PLUGIN_DIR", (dir_.path() / "plugin").c_str(), 1);
  EXPECT_EQ(vorn::find_file(L"cyusb.conf"), (dir_.path() / "plugin" / "cyusb.conf").wstring());
  WriteText(dir_.path() / "firmware" / "cyusb.conf", "");
  ::setenv("VRCM_FIRMWARE_DIR", (dir_.path() / "firmware").c_str(), 1);
  EXPECT_EQ(vorn::find_file(L"cyusb.conf"), (dir_.path() / "firmware" / "cyusb.conf").wstring());
}

TEST_F(FileHelpersTest, MkpathCreatesEveryLevel) {
  const fs::path deep = dir_.path() / "a" / "b" / "c";
  EXPECT_EQ(vorn::mkpath(deep.string(), 0777), 0);
  EXPECT_TRUE(fs::is_directory(deep));
  // Again: the last creation says "already exists".
  EXPECT_EQ(vorn::mkpath(deep.string() + "/", 0777), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(FileHelpersTest, CopyAndDirectoryTests) {
  const fs::path source = dir_.path() / "SN1_ir0.dat";
  WriteText(source, "calibration");
  EXPECT_TRUE(vorn::wcopy_file(source.wstring(), (dir_.path() / "copy").wstring()));
  EXPECT_EQ(ReadText(dir_.path() / "copy"), "calibration");
  WriteText(dir_.path() / "empty", "");
  EXPECT_FALSE(vorn::wcopy_file((dir_.path() / "empty").wstring(), (dir_.path() / "copy2").wstring()));
  EXPECT_FALSE(vorn::wcopy_file(L"/nonexistent/x", (dir_.path() / "copy3").wstring()));
  fs::create_directories(dir_.path() / "SN1_dir");
  EXPECT_TRUE(vorn::hasDirFile(dir_.path().string(), "SN1_ir"));
  EXPECT_FALSE(vorn::hasDirFile(dir_.path().string(), "SN1_d"));  // a directory does not count
  EXPECT_FALSE(vorn::hasDirFile("/nonexistent", "x"));
  EXPECT_TRUE(vorn::starts_with("SN1_ir0.dat", "SN1"));
  EXPECT_FALSE(vorn::starts_with("SN", "SN1"));
}

TEST(WideText, RoundTripsThroughUtf8) {
  const std::wstring text = L"caf\u00e9/\u65e5\u672c/\U0001F600";
  EXPECT_EQ(vorn::ToWide(vorn::ToMultibyte(text)), text);
  EXPECT_EQ(vorn::ToMultibyte(L"abc"), "abc");
  EXPECT_EQ(vorn::ToWide("\xff" "a"), L"\ufffd" L"a");
  EXPECT_EQ(vorn::ToWide("\xe6\x97"), L"\ufffd\ufffd");
}

}  // namespace
}  // namespace vorn_test
