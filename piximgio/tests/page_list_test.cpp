#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io_test_util.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/front/page_list.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace piximgio;
using piximgio_test::DataPath;
using piximgio_test::TempDir;

std::string EntryOf(const std::string& list, int index, int* result, int buffer_size = 4096) {
  BinaryMemoryReadonlyStream stream(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  std::vector<char> buffer(static_cast<std::size_t>(buffer_size > 0 ? buffer_size : 1), '\0');
  *result = FindListEntry(buffer.data(), buffer_size, &stream, index);
  return *result == 0 ? std::string(buffer.data()) : std::string();
}

TEST(PageList, EntriesSkipBomBlankLinesAndComments) {
  const std::string list = "\xEF\xBB\xBF\r\n  ; comment\r\n\t first.png \r\n\r\n#not a comment\r\nthird.tif\r\n";
  int r = 0;
  EXPECT_EQ(EntryOf(list, 0, &r), "first.png");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(EntryOf(list, 1, &r), "#not a comment");
  EXPECT_EQ(EntryOf(list, 2, &r), "third.tif");
  EntryOf(list, 3, &r);
  EXPECT_EQ(r, -1);
  EntryOf(list, -1, &r);
  EXPECT_EQ(r, -1);
}

TEST(PageList, StopAndEndLinesEndTheList) {
  int r = 0;
  EXPECT_EQ(EntryOf("a.tif\n#end\nb.tif\n", 0, &r), "a.tif");
  EntryOf("a.tif\n#end\nb.tif\n", 1, &r);
  EXPECT_EQ(r, -1);
  EntryOf("a.tif\n  #stop \nb.tif\n", 1, &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(EntryOf("a.tif\n#stopper\nb.tif\n", 2, &r), "b.tif");
}

TEST(PageList, LongEntriesAreCutToTheBuffer) {
  const std::string name(5000, 'n');
  int r = 0;
  const std::string entry = EntryOf("   " + name + "   \nnext\n", 0, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(entry, name.substr(0, 4095));
  EXPECT_EQ(EntryOf("   " + name + "   \nnext\n", 1, &r), "next");
  // Trailing white space of a short entry is trimmed even after a long run.
  EXPECT_EQ(EntryOf("short" + std::string(6000, ' ') + "\n", 0, &r), "short");
  EntryOf("a\n", 0, &r, 0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(EntryOf("abcdef\n", 0, &r, 4), "abc");
}

TEST(PageList, HelperFunctions) {
  EXPECT_EQ(TrimLine(" \t x y \r\n"), "x y");
  EXPECT_EQ(TrimLine(" \r\n"), "");
  char buffer[4];
  EXPECT_EQ(CopyToBuffer(buffer, sizeof buffer, "abcdef"), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(CopyToBuffer(buffer, 1, "a"), -1);
  EXPECT_EQ(CopyToBuffer(buffer, sizeof buffer, nullptr), -1);
  EXPECT_EQ(CopyToBuffer(nullptr, 8, "a"), -1);
  EXPECT_EQ(ResolveListEntryPath("/data/set/pages.lst", "scans/p1.png"), "/data/set/scans/p1.png");
  EXPECT_EQ(ResolveListEntryPath("/data/set/pages.lst", "/abs/p1.png"), "/data/set//abs/p1.png");
  EXPECT_EQ(ResolveListEntryPath("./", "p.png"), "./p.png");
  EXPECT_EQ(ResolveListEntryPath("pages.lst", "p.png"), "./p.png");
  EXPECT_EQ(ResolveListEntryPath("c:\\set\\pages.lst", "p.png"), "c:\\set/p.png");
}

class PageListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(DataPath("rgb.jpg"), dir_.File("rgb.jpg"));
    std::filesystem::create_directory(dir_.File("scans"));
    std::filesystem::copy_file(DataPath("rgba.png"), dir_.File("scans/rgba.png"));
  }
  std::string Write(const std::string& name, const std::string& text) {
    piximgio_test::WriteBytes(dir_.File(name), std::vector<std::uint8_t>(text.begin(), text.end()));
    return dir_.File(name);
  }
  TempDir dir_;
};

TEST_F(PageListFiles, PagesAreTheNamedFiles) {
  const std::string list = Write("pages.lst", "\xEF\xBB\xBF; scans of one document\r\nscans/rgba.png\r\n\r\nrgb.jpg\r\n#end\r\nmissing.png\r\n");
  PixImg img{};
  ImageFileInfo info{};
  ASSERT_EQ(ReadFileInfo(&img, &info, list.c_str(), 0), 0);
  EXPECT_EQ(info.format, FMT_PNG);  // the format of the file read, not the list's
  EXPECT_EQ(img.channels, 4);
  img = PixImg{};
  ASSERT_EQ(ReadFileInfo(&img, &info, list.c_str(), 1), 0);
  EXPECT_EQ(info.format, FMT_JPEG);
  ASSERT_EQ(piximg::AllocImage(img, 16), 0);
  piximg::ImageGuard guard(img);
  ASSERT_EQ(LoadFile(&guard.get(), list.c_str(), 1), 0);
  EXPECT_TRUE(piximgio_test::SamePicture(piximgio_test::ReadPnm(DataPath("rgb.ppm")),
                                         piximgio_test::PictureOf(guard.get())));
  PixImg other{};
  EXPECT_EQ(ReadFilePrototype(&other, list.c_str(), 2), -1);  // after "#end"
}

TEST_F(PageListFiles, AMissingEntryFileShowsInTheListsLog) {
  const std::string list = Write("pages.lst", "missing.png\n");
  BinaryFileStream stream(list.c_str());
  PixImg img{};
  EXPECT_EQ(ReadStreamPrototype(&img, &stream, nullptr, 0), -3);
  EXPECT_EQ(std::string(stream.GetErrorText()),
            "Error opening '" + dir_.path().string() + "/missing.png' (" + std::strerror(ENOENT) + ")");
}

TEST_F(PageListFiles, ListsNamingThemselvesEnd) {
  const std::string self = Write("self.lst", "self.lst\n");
  PixImg img{};
  EXPECT_EQ(ReadFilePrototype(&img, self.c_str(), 0), -1);
  Write("a.lst", "b.lst\n");
  const std::string b = Write("b.lst", "a.lst\n");
  BinaryFileStream stream(b.c_str());
  EXPECT_EQ(ReadStreamPrototype(&img, &stream, nullptr, 0), -1);
  EXPECT_NE(std::string(stream.GetErrorText()).find("page list nesting too deep"), std::string::npos);
  piximg::ImageGuard loaded;
  EXPECT_EQ(AllocAndLoad(&loaded.get(), &stream, 0), -1);
  // Nesting below the limit still works.
  Write("l1.lst", "l2.lst\n");
  Write("l2.lst", "rgb.jpg\n");
  EXPECT_EQ(ReadFilePrototype(&img, dir_.File("l1.lst").c_str(), 0), 0);
  EXPECT_EQ(img.width, 37);
}

TEST(PageListMemory, EntriesResolveAgainstTheCurrentFolder) {
  const std::string list = "data/rgb.jpg\n";
  BinaryMemoryReadonlyStream stream(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  piximg::ImageGuard img;
  ASSERT_EQ(AllocAndLoad(&img.get(), &stream, 0), 0);
  EXPECT_EQ(img->width, 37);
}

}  // namespace
