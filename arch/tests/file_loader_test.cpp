#include "arch/file_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using testing::ErrorOf;
using testing::ScratchDir;
using testing::ToString;

TEST(RootedFileLoaderTest, ReadsUnderItsRootAndNamesTheFullPathWhenAFileIsMissing) {
  const ScratchDir dir;
  dir.Write("a.json", std::string("{\"a\": 1}\r\n\0tail", 15));
  const RootedFileLoader loader(dir.Str());
  EXPECT_EQ(loader.GetTextFileContent("a.json"), std::string("{\"a\": 1}\r\n\0tail", 15));
  EXPECT_EQ(ToString(loader.GetBinaryFileContent("a.json")), std::string("{\"a\": 1}\r\n\0tail", 15));
  EXPECT_EQ(loader.GetBinaryFileContentAsString("a.json"), std::string("{\"a\": 1}\r\n\0tail", 15));
  EXPECT_EQ(loader.GetRootDirectory(), dir.Str());
  for (const auto& read : {+[](const RootedFileLoader& l) { l.GetTextFileContent("none.json"); },
                           +[](const RootedFileLoader& l) { l.GetBinaryFileContent("none.json"); },
                           +[](const RootedFileLoader& l) { l.GetBinaryFileContentAsString("none.json"); }}) {
    EXPECT_EQ(ErrorOf([&] { read(loader); }), "Failed to load " + dir.Str() + "/none.json");
  }
  // A root given with its separator still gets one more.
  EXPECT_EQ(ErrorOf([&] { RootedFileLoader(dir.Str() + "/").GetTextFileContent("none.json"); }),
            "Failed to load " + dir.Str() + "//none.json");
}

TEST(RootedFileLoaderTest, AnEmptyRootReadsFromTheWorkingDirectory) {
  const RootedFileLoader loader("");
  EXPECT_EQ(loader.GetTextFileContent("data/model.bin").size(), 36u);
  EXPECT_EQ(loader.GetRootDirectory(), "");
  EXPECT_EQ(ErrorOf([&] { loader.GetTextFileContent("data/none"); }), "Failed to load data/none");
}

TEST(FileLoaderTest, TakesPathsAsGivenAndHasNoRoot) {
  const ScratchDir dir;
  dir.Write("empty.bin", "");
  const FileLoader loader;
  const BinaryFileContent empty = loader.GetBinaryFileContent(dir.Str() + "/empty.bin");
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(loader.GetTextFileContent(dir.Str() + "/empty.bin"), "");
  // A directory is not a file.
  EXPECT_EQ(ErrorOf([&] { loader.GetBinaryFileContent(dir.Str()); }), "Failed to load " + dir.Str());
  EXPECT_THROW(loader.GetRootDirectory(), std::logic_error);
  EXPECT_EQ(ErrorOf([&] { loader.GetRootDirectory(); }), "not implemented");
}

}  // namespace
}  // namespace qz::arch
