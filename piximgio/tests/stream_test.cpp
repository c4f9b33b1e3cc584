#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "io_test_util.h"
#include "piximgio/piximgio.h"  // the whole interface: the umbrella must stay self-contained
#include "piximgio/front/memory_input_stream.h"

namespace {

using piximgio::BinaryFileStream;
using piximgio::BinaryMemoryReadonlyStream;
using piximgio_test::TempDir;

TEST(BinaryFileStream, DirectoryIsRefusedWithItsReason) {
  TempDir dir;
  BinaryFileStream stream(dir.path().c_str());
  EXPECT_EQ(stream.Open(0), -3);
  EXPECT_EQ(std::string(stream.GetErrorText()), "Error opening '" + dir.path().string() + "' (is a directory)");
}

TEST(BinaryFileStream, MissingFileLogsTheSystemReason) {
  TempDir dir;
  const std::string path = dir.File("missing.png");
  BinaryFileStream stream(path.c_str());
  EXPECT_EQ(stream.Open(0), -3);
  EXPECT_EQ(std::string(stream.GetErrorText()),
            "Error opening '" + path + "' (" + std::strerror(ENOENT) + ")");
  // A second failure adds a second line, joined by one newline.
  EXPECT_EQ(stream.Open(0), -3);
  const std::string line = "Error opening '" + path + "' (" + std::strerror(ENOENT) + ")";
  EXPECT_EQ(std::string(stream.GetErrorText()), line + "\n" + line);
}

TEST(BinaryFileStream, WriteModeTruncatesAndReadWriteModeKeeps) {
  TempDir dir;
  const std::string path = dir.File("f.bin");
  piximgio_test::WriteBytes(path, {1, 2, 3, 4, 5});
  {
    BinaryFileStream stream(path.c_str());
    ASSERT_EQ(stream.Open(2), 0);
    std::uint8_t b[8] = {};
    EXPECT_EQ(stream.Read(b, sizeof b), 5);  // kept
    EXPECT_EQ(stream.Seek(0, 0), 0);
    EXPECT_EQ(stream.Write("\x09", 1), 1);
  }
  EXPECT_EQ(piximgio_test::ReadBytes(path), (std::vector<std::uint8_t>{9, 2, 3, 4, 5}));
  {
    BinaryFileStream stream(path.c_str());
    ASSERT_EQ(stream.Open(1), 0);
    EXPECT_EQ(stream.Write("ab", 2), 2);
  }
  EXPECT_EQ(piximgio_test::ReadBytes(path), (std::vector<std::uint8_t>{'a', 'b'}));
  // Mode 2 creates a missing file.
  const std::string created = dir.File("new.bin");
  BinaryFileStream stream(created.c_str());
  EXPECT_EQ(stream.Open(2), 0);
  struct stat st;
  EXPECT_EQ(::stat(created.c_str(), &st), 0);
  EXPECT_STREQ(stream.GetName(), created.c_str());
}

TEST(BinaryMemoryReadonlyStream, ReadsSeeksAndEnds) {
  const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  BinaryMemoryReadonlyStream stream(data, sizeof data);
  std::uint8_t buffer[23] = {};
  EXPECT_EQ(stream.Open(0), 0);
  EXPECT_EQ(stream.Read(buffer, 23), 10);
  EXPECT_EQ(std::memcmp(buffer, data, 10), 0);
  EXPECT_EQ(stream.Read(buffer, 23), 0);
  EXPECT_EQ(stream.Seek(0, 0), 0);
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  EXPECT_EQ(stream.Seek(2, 1), 5);
  EXPECT_EQ(stream.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(stream.Seek(-1, 2), 9);
  EXPECT_EQ(stream.Seek(100, 0), 100);
  EXPECT_EQ(stream.Read(buffer, 23), 0);
  EXPECT_EQ(stream.Write(data, 3), 0);
  EXPECT_EQ(stream.GetName(), nullptr);
}

TEST(BinaryMemoryReadonlyStream, OnlyReadModeOpensAndNothingIsLogged) {
  const std::uint8_t data[1] = {0};
  BinaryMemoryReadonlyStream stream(data, 1);
  EXPECT_STREQ(stream.GetErrorText(), "");
  EXPECT_EQ(stream.Open(1), -1);
  EXPECT_EQ(stream.Open(2), -1);
  EXPECT_STREQ(stream.GetErrorText(), "");
}

TEST(BinaryMemoryReadonlyStream, NullBufferReadsAsEmpty) {
  BinaryMemoryReadonlyStream stream(nullptr, 1000);
  std::uint8_t buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0);
}

TEST(BinaryStreamErrorHandling, LinesAreJoinedByOneNewline) {
  BinaryMemoryReadonlyStream stream(nullptr, 0);
  stream.ReportError("");
  EXPECT_STREQ(stream.GetErrorText(), "");  // an empty first line adds nothing
  stream.ReportError("A");
  stream.ReportError("B");
  EXPECT_STREQ(stream.GetErrorText(), "A\nB");
  stream.ReportError("");
  EXPECT_STREQ(stream.GetErrorText(), "A\nB\n");
}

TEST(MemoryInputStream, ByteFFIsDataNotEndOfInput) {
  // The 0xFF sits at byte 4096, the first byte of the second buffer refill.
  std::vector<std::uint8_t> text(4096, 'a');
  text[100] = '\n';
  text.push_back(0xFF);
  text.insert(text.end(), {'x', 'y', '\n', 'z'});
  BinaryMemoryReadonlyStream stream(text.data(), text.size());
  MemoryInputStream in(&stream);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line.size(), 100u);
  ASSERT_TRUE(std::getline(in, line));
  ASSERT_EQ(line.size(), 4096u - 101 + 3);
  EXPECT_EQ(static_cast<std::uint8_t>(line[4096 - 101]), 0xFF);
  EXPECT_EQ(line.substr(line.size() - 2), "xy");
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "z");
  EXPECT_FALSE(std::getline(in, line));
}

}  // namespace
