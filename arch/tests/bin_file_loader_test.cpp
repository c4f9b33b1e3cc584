#include "arch/bin_file_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using testing::ThrownText;
using testing::ReadFixture;
using testing::ToContent;
using testing::ToString;

std::string Container(const std::string& header, const std::string& data) {
  const std::uint32_t h = static_cast<std::uint32_t>(header.size());
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((h >> (8 * i)) & 0xFF);
  return bytes + header + data;
}

TEST(BinFileLoaderTest, ReadsTheEntriesOfItsHeader) {
  const BinFileLoader loader(FilePath(new FileLoader(), "data/model.bin", {}, true, true));
  EXPECT_EQ(loader.GetEntriesCount(), 2u);
  EXPECT_EQ(loader.GetTextFileContent("m/a.json"), "{\"a\":");
  EXPECT_EQ(ToString(loader.GetBinaryFileContent("m/b.pb")), std::string("\0\1\2", 3));
  EXPECT_EQ(loader.GetBinaryFileContentAsString("m/b.pb"), std::string("\0\1\2", 3));
  EXPECT_EQ(loader.GetRootDirectory(), "m");
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetTextFileContent("m/c"); }), "File not found in binary data: m/c");
}

TEST(BinFileLoaderTest, HeaderShapes) {
  const struct {
    std::string header;
    std::size_t entries;
    const char* what;
  } cases[] = {
      {"", 0, "empty header"},
      {"a:0,1|", 1, "one entry"},
      {"a:0,1|b", 1, "text without a colon ends the parse"},
      {"a:0,1", 1, "no final separator"},
      {"a:0", 1, "no size: 0"},
      {"a:", 1, "no numbers at all"},
      {std::string("a:0,1|\0b:0,1|", 13), 1, "a NUL ends the header text"},
      {"a: 1,+2|b:-1,x|", 2, "blanks and signs as strtoul takes them"},
  };
  for (const auto& c : cases) {
    const BinFileLoader loader(ToContent(Container(c.header, "xy")));
    EXPECT_EQ(loader.GetEntriesCount(), c.entries) << c.what;
  }
}

TEST(BinFileLoaderTest, TheLaterOfTwoEntriesOfOneNameWinsButNotTheRoot) {
  const BinFileLoader loader(ToContent(Container("r/a:0,1|r/a:1,2|q/b:0,3|", "xyz")));
  EXPECT_EQ(loader.GetTextFileContent("r/a"), "yz");
  EXPECT_EQ(loader.GetRootDirectory(), "r");
}

TEST(BinFileLoaderTest, RootDirectoryNeedsASlashInTheFirstName) {
  const BinFileLoader flat(ToContent(Container("a.json:0,1|m/b:0,1|", "x")));
  EXPECT_EQ(ThrownText<std::exception>([&] { flat.GetRootDirectory(); }), "Failed to get root directory.");
  const BinFileLoader empty(ToContent(Container("", "")));
  EXPECT_EQ(ThrownText<std::exception>([&] { empty.GetRootDirectory(); }), "Failed to get root directory.");
  EXPECT_EQ(ThrownText<std::exception>([&] { empty.GetTextFileContent("m/a"); }), "File not found in binary data: m/a");
}

TEST(BinFileLoaderTest, AnEmptyEntryIsAnEmptyTextButNoString) {
  const BinFileLoader loader(ToContent(Container("m/e:1,0|", "x")));
  EXPECT_EQ(loader.GetTextFileContent("m/e"), "");
  EXPECT_EQ(loader.GetBinaryFileContent("m/e").size, 0u);
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetBinaryFileContentAsString("m/e"); }),
            "Failed to get binary file contents as string for: m/e");
}

TEST(BinFileLoaderTest, RangesPastTheContainerAreErrorsNotReads) {
  const std::string outside = " (entry lies outside the container)";
  const BinFileLoader overlong(FilePath(new FileLoader(), "data/overlong.bin", {}, true, true));
  EXPECT_EQ(overlong.GetTextFileContent("m/a.json"), "{\"a\":");
  EXPECT_EQ(ThrownText<std::exception>([&] { overlong.GetBinaryFileContent("m/big.pb"); }),
            "Failed to get binary file contents for: m/big.pb" + outside);
  const BinFileLoader long_header(FilePath(new FileLoader(), "data/long_header.bin", {}, true, true));
  // The header text is cut at the container's end, so the data bytes read as
  // a second entry ("{\"a\"").
  EXPECT_EQ(long_header.GetEntriesCount(), 2u);
  EXPECT_EQ(ThrownText<std::exception>([&] { long_header.GetTextFileContent("m/a.json"); }),
            "Failed to get binary file contents for: m/a.json" + outside);
  // Offsets near 2^32: the sum is taken in 64 bits.
  const BinFileLoader wrap(ToContent(Container("m/a:4294967295,2|m/b:1,4294967295|", "xyz")));
  EXPECT_EQ(ThrownText<std::exception>([&] { wrap.GetTextFileContent("m/a"); }), "Failed to get binary file contents for: m/a" + outside);
  EXPECT_EQ(ThrownText<std::exception>([&] { wrap.GetTextFileContent("m/b"); }), "Failed to get binary file contents for: m/b" + outside);
  // The last byte exactly.
  const BinFileLoader edge(ToContent(Container("m/a:2,1|", "xyz")));
  EXPECT_EQ(edge.GetTextFileContent("m/a"), "z");
}

TEST(BinFileLoaderTest, ShortAndEmptyContainersHoldNothing) {
  for (const std::string& bytes : {std::string(), std::string("\x05\x00", 2), std::string("abc")}) {
    const BinFileLoader loader(ToContent(bytes));
    EXPECT_EQ(loader.GetEntriesCount(), 0u) << bytes.size();
  }
  const testing::TempDir dir;
  dir.Write("empty.bin", "");
  const BinFileLoader empty_file(FilePath(new FileLoader(), dir.path().string() + "/empty.bin", {}, true, true));
  EXPECT_EQ(empty_file.GetEntriesCount(), 0u);
}

TEST(BinFileLoaderTest, ReleaseKeepsTheIndexButNotTheBytes) {
  const BinFileLoader loader(ToContent(ReadFixture("model.bin")));
  loader.Release();
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetTextFileContent("m/a.json"); }),
            "Failed to get binary file contents for: m/a.json");
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetTextFileContent("m/x"); }), "File not found in binary data: m/x");
  EXPECT_EQ(loader.GetRootDirectory(), "m");
}

}  // namespace
}  // namespace qz::arch
