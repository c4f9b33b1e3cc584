#include "arch/zip_file_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "arch/tests/test_util.h"

namespace qz::arch {
namespace {

using testing::ThrownText;
using testing::ReadFixture;
using testing::ToContent;
using testing::ToString;

std::string Blob() {
  std::string bytes;
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  }
  return bytes;
}

TEST(ZipFileLoaderTest, ReadsEntriesMadeByTheZipToolWhole) {
  const std::string bytes = ReadFixture("archive.zip");
  const ZipFileLoader loader(bytes.data(), bytes.size(), "");
  EXPECT_EQ(loader.GetTextFileContent("a.json"), "{\"k\": 1}");
  EXPECT_EQ(loader.GetTextFileContent("docs/x.json"), "{\"in\": \"docs\"}");
  EXPECT_EQ(loader.GetBinaryFileContentAsString("blob.bin"), Blob());
  const BinaryFileContent blob = loader.GetBinaryFileContent("blob.bin");
  EXPECT_EQ(ToString(blob), Blob());
  EXPECT_EQ(loader.GetTextFileContent("empty.txt"), "");
  EXPECT_EQ(loader.GetBinaryFileContent("empty.txt").size, 0u);
  // Text reads keep NUL bytes.
  EXPECT_EQ(loader.GetTextFileContent("blob.bin").size(), 1024u);
  EXPECT_THROW(loader.GetRootDirectory(), std::logic_error);
}

TEST(ZipFileLoaderTest, EntryNamesAreMatchedExactly) {
  const ZipFileLoader loader(ToContent(ReadFixture("archive.zip")), 0, "");
  for (const char* name : {"./docs/x.json", "DOCS/x.json", "/docs/x.json", "docs\\x.json", "x.json", ""}) {
    EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetTextFileContent(name); }),
              std::string("Failed to load ") + name + " from archive ")
        << name;
  }
}

TEST(ZipFileLoaderTest, OwnedBytesMayStartAtAnOffset) {
  const ZipFileLoader loader(ToContent("PREFIX" + ReadFixture("archive.zip")), 6, "");
  EXPECT_EQ(loader.GetTextFileContent("a.json"), "{\"k\": 1}");
  EXPECT_EQ(ThrownText<std::exception>([] { ZipFileLoader(ToContent("abc"), 4, ""); }), "Failed to open archive from buffer");
}

TEST(ZipFileLoaderTest, ReadsAfterReleaseFailAndReleaseTwiceIsHarmless) {
  const ZipFileLoader loader(ToContent(ReadFixture("archive.zip")), 0, "");
  loader.Release();
  loader.Release();
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetTextFileContent("a.json"); }), "Failed to load a.json. Archive is deleted");
  EXPECT_EQ(ThrownText<std::exception>([&] { loader.GetBinaryFileContent("a.json"); }), "Failed to load a.json. Archive is deleted");
}

TEST(ZipFileLoaderTest, BytesThatAreNoArchiveAreRefused) {
  const struct {
    std::string bytes;
    const char* what;
  } cases[] = {
      {"", "empty"},
      {"PK\x03\x04 not really", "a local header and nothing else"},
      {ReadFixture("truncated.zip"), "first half of an archive"},
      {ReadFixture("model.bin"), "a binary container"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThrownText<std::exception>([&] { ZipFileLoader(c.bytes.data(), c.bytes.size(), ""); }), "Failed to open archive from buffer")
        << c.what;
  }
  const FilePath missing(new FileLoader(), "data/none.zip", {}, true, true);
  EXPECT_EQ(ThrownText<std::exception>([&] { ZipFileLoader(missing, ""); }), "Failed to load data/none.zip");
  const FilePath not_zip(new FileLoader(), "data/model.bin", {}, true, true);
  EXPECT_EQ(ThrownText<std::exception>([&] { ZipFileLoader(not_zip, ""); }),
            "Failed to open archive from filepath (uri data/model.bin)");
}

TEST(ZipFileLoaderTest, EntriesThatClaimMoreThanTheArchiveHoldsAreErrors) {
  // The directory records claim 100000 stored bytes; the archive has 1000.
  const ZipFileLoader overlong(ToContent(ReadFixture("overlong_entry.zip")), 0, "");
  EXPECT_EQ(ThrownText<std::exception>([&] { overlong.GetBinaryFileContent("stored.txt"); }),
            "Failed to load binary data from stored.txt (internal ptr is null)");
  EXPECT_EQ(ThrownText<std::exception>([&] { overlong.GetTextFileContent("stored.txt"); }),
            "Failed to load text data from stored.txt (internal ptr is null)");
  // The records claim 1 GiB inflated from 22 bytes.
  const ZipFileLoader lying(ToContent(ReadFixture("lying_size.zip")), 0, "");
  EXPECT_EQ(ThrownText<std::exception>([&] { lying.GetBinaryFileContentAsString("packed.txt"); }),
            "Failed to load binary data from packed.txt (internal ptr is null)");
}

TEST(ZipFileLoaderTest, ThreadsShareOneLoader) {
  const ZipFileLoader loader(ToContent(ReadFixture("archive.zip")), 0, "");
  std::vector<std::thread> threads;
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        good[t] += loader.GetBinaryFileContentAsString("blob.bin") == Blob();
        good[t] += loader.GetTextFileContent("a.json") == "{\"k\": 1}";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(good[t], 100);
}

}  // namespace
}  // namespace qz::arch
