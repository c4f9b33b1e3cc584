// Whole-file reading on real temporary files: contents, the result codes, and
// that a failed read never leaves a size without bytes behind.

#include "common/file_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace {

using qz::common::ByteBlock;
using qz::common::ReadBinaryFile;
using qz::common::ReadTextFile;

class FileReading : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A block that already holds bytes, to see what a call does with them.
  static void Prefill(ByteBlock& block) {
    block.data = new char[3]{'o', 'l', 'd'};
    block.size = 3;
  }

  qz_testing::TempDir temp_;
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(FileReading, BinaryFileIsReadWhole) {
  std::string content(100000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::string path = Write("data.bin", content);
  ByteBlock block;
  Prefill(block);
  ASSERT_EQ(ReadBinaryFile(path.c_str(), block), 0);
  ASSERT_EQ(block.size, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(std::memcmp(block.data, content.data(), content.size()), 0);
}

TEST_F(FileReading, EmptyFileGivesNoBytes) {
  const std::string path = Write("empty", "");
  ByteBlock block;
  Prefill(block);
  EXPECT_EQ(ReadBinaryFile(path.c_str(), block), 0);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(block.size, 0);
}

TEST_F(FileReading, FailuresLeaveTheBlockEmpty) {
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();
  const struct {
    const char* name;
    const char* path;
    int code;
  } kCases[] = {
      {"null path", nullptr, -1},
      {"missing file", missing.c_str(), -5},
      {"directory (no byte size)", directory.c_str(), -5},
  };
  for (const auto& c : kCases) {
    ByteBlock block;
    Prefill(block);
    EXPECT_EQ(ReadBinaryFile(c.path, block), c.code) << c.name;
    EXPECT_EQ(block.data, nullptr) << c.name;
    EXPECT_EQ(block.size, 0) << c.name;
  }
}

TEST_F(FileReading, OnlyRegularFilesAreRead) {
  // A pipe without a writer would block an ordinary open, and /dev/zero
  // never ends: both are refused at once.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* path : {fifo.c_str(), "/dev/zero", "/dev/null"}) {
    ByteBlock block;
    EXPECT_EQ(ReadBinaryFile(path, block), -5) << path;
    std::string text = "kept";
    EXPECT_EQ(ReadTextFile(path, text), -5) << path;
    EXPECT_EQ(text, "kept") << path;
  }
}

TEST_F(FileReading, TextFileKeepsLineEndsAndBytes) {
  const std::string content = std::string("line 1\r\nline 2\rline 3\n\0tail\xC3\xA9", 30);
  const std::string path = Write("text.txt", content);
  std::string text = "previous";
  ASSERT_EQ(ReadTextFile(path.c_str(), text), 0);
  EXPECT_EQ(text, content);
}

TEST_F(FileReading, TextFileFailuresLeaveTheStringAlone) {
  const std::string missing = (dir_ / "missing").string();
  std::string text = "kept";
  EXPECT_EQ(ReadTextFile(nullptr, text), -1);
  EXPECT_EQ(ReadTextFile(missing.c_str(), text), -5);
  EXPECT_EQ(ReadTextFile(dir_.c_str(), text), -5);
  EXPECT_EQ(text, "kept");
}

TEST_F(FileReading, TextOfAFileWithoutSizeIsReadToTheEnd) {
  // /proc files report size 0 but have content.
  std::string text;
  ASSERT_EQ(ReadTextFile("/proc/self/status", text), 0);
  EXPECT_NE(text.find("Name:"), std::string::npos);
}

TEST(ByteBlock, MovesItsBytes) {
  ByteBlock a;
  a.data = new char[2]{'h', 'i'};
  a.size = 2;
  ByteBlock b(std::move(a));
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 0);
  ASSERT_EQ(b.size, 2);
  EXPECT_EQ(b.data[1], 'i');
}

}  // namespace
