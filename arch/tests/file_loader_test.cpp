#include "arch/file_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using testing::ThrownText;
using testing::TempDir;
using testing::ToString;

TEST(RootedFileLoaderTest, ReadsUnderItsRootAndNamesTheFullPathWhenAFileIsMissing) {
  const TempDir dir;
  dir.Write("a.json", std::string("{\"a\": 1}\r\n\0tail", 15));
  const RootedFileLoader loader(dir.path().string());
  EXPECT_EQ(loader.GetTextFileContent("a.json"), std::string("{\"a\": 1}\r\n\0tail", 15));
  EXPECT_EQ(ToString(loader.GetBinaryFileContent("a.json")), std::string("{\"a\": 1}\r\n\0tail", 15));
  EXPECT_EQ(loader.GetBinaryFileContentAsString("a.json"), std::string("{\"a\": 1}\r\n\0tail", 15));
  EXPECT_EQ(loader.GetRootDirectory(), dir.path().string());
  for (const auto& read : {+[](const RootedFileLoader& l) { l.GetTextFileContent("none.json"); },
                           +[](const RootedFileLoader& l) { l.GetBinaryFileContent("none.json"); },
                           +[](const RootedFileLoader& l) { l.GetBinaryFileContentAsString("none.json"); }}) {
    EXPECT_EQ(ThrownText<std::exception>([&] { read(loader); }), "Failed to load " + dir.path().string() + "/none.json");
  }
  // A root given with its separator still gets one more.
  EXPECT_EQ(ThrownText<std::exception>([&] { RootedFileLoader(dir.path().string() + "/").GetTextFileContent("none.json"); }),
            "Failed to load " + dir.path().string() + "//none.json");
}

TEST(RootedFileLoaderTest, AnEmptyRootReadsFromTheWorkingDirectory) {
  const RootedFileLoader loader("");
  EXPECT_EQ(loader.GetTextFileContent("data/model.bin").size(), 36u);
  EXPECT_EQ(loader.GetRootDirectory(), "");
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetTextFileContent("data/none"); }), "Failed to load data/none");
}

TEST(FileLoaderTest, TakesPathsAsGivenAndHasNoRoot) {
  const TempDir dir;
  dir.Write("empty.bin", "");
  const FileLoader loader;
  const BinaryFileContent empty = loader.GetBinaryFileContent(dir.path().string() + "/empty.bin");
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(loader.GetTextFileContent(dir.path().string() + "/empty.bin"), "");
  // A directory is not a file.
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetBinaryFileContent(dir.path().string()); }), "Failed to load " + dir.path().string());
  EXPECT_THROW(loader.GetRootDirectory(), std::logic_error);
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetRootDirectory(); }), "not implemented");
}

}  // namespace
}  // namespace qz::arch
