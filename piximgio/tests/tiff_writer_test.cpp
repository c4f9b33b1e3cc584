// TIFF writing: pages checked with tiffinfo and read back, appending and
// replacing pages of multi-page files, and replacements that fail, which
// must leave the file as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/image_file_io.h"
#include "piximgio/tests/io_test_util.h"
#include "piximgio/tests/tiff_test_util.h"

namespace {

using piximgio_test::ReadBytes;
using piximgio_test::TempDir;

// An allocated image of random samples.
struct Image {
  piximg::ImageGuard guard;
  Image(int type, int width, int height, int channels, unsigned seed = 1) {
    EXPECT_EQ(piximg::SetupPrototype(guard.get(), width, height, channels, type, AO_EMPTY), 0);
    EXPECT_EQ(piximg::AllocImage(guard.get(), 16), 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < RowBytes(guard.get()); ++i) RowPtr(guard.get(), y)[i] = std::uint8_t(rng());
  }
  const PixImg& operator*() const { return guard.get(); }
};

std::string Info(const std::string& path) {
  int status = 0;
  const std::string out = piximgio_test::TiffInfo(path, status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Load(const std::string& path, int page, piximg::ImageGuard& out) {
  piximgio::BinaryFileStream stream(path.c_str());
  if (stream.Open(0) != 0) return -100;
  return piximgio::AllocAndLoad(&out.get(), &stream, page, 0, 0);
}

::testing::AssertionResult SameRows(const PixImg& a, const PixImg& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.scalar_type != b.scalar_type)
    return ::testing::AssertionFailure() << "format differs";
  const int bytes = RowBytes(a);
  for (int y = 0; y < a.height; ++y)
    for (int i = 0; i < bytes; ++i) {
      std::uint8_t x = RowPtr(a, y)[i], z = RowPtr(b, y)[i];
      if (a.scalar_type == TYP_UINT1 && i == bytes - 1 && a.width % 8) {
        const std::uint8_t mask = std::uint8_t(0xFF00 >> (a.width % 8));
        x &= mask;
        z &= mask;
      }
      if (x != z) return ::testing::AssertionFailure() << "row " << y << " byte " << i;
    }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(TiffWriter, PagesRoundTripAndPassTiffinfo) {
  TempDir dir;
  struct Case {
    const char* name;
    int type, channels, compression;
    const char* photometric;
  };
  const Case cases[] = {
      {"rgb_lzw", TYP_UINT8, 3, 1, "RGB color"},
      {"grey_deflate", TYP_UINT8, 1, 2, "min-is-black"},
      {"grey16_packbits", TYP_UINT16, 1, 3, "min-is-black"},
      {"rgba_none", TYP_UINT8, 4, 0, "min-is-black"},
      {"bits_none", TYP_UINT1, 1, 0, "min-is-black"},
      {"bits_g3", TYP_UINT1, 1, 6, "min-is-black"},
      {"float_none", TYP_REAL32, 2, 0, "min-is-black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".tif");
    Image img(c.type, 53, 19, c.channels);
    ImageFileInfo info{};
    info.compression = c.compression;
    info.x_dpi = 300;
    info.y_dpi = 150;
    ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*img, &info, 0), 0);
    const std::string report = Info(path);
    EXPECT_TRUE(Has(report, "Photometric Interpretation: " + std::string(c.photometric))) << report;
    EXPECT_TRUE(Has(report, "Resolution: 300, 150 pixels/inch")) << report;
    EXPECT_TRUE(Has(report, "Page Number: 0-1")) << report;
    EXPECT_TRUE(Has(report, "Samples/Pixel: " + std::to_string(c.channels))) << report;
    piximg::ImageGuard back;
    ASSERT_EQ(Load(path, 0, back), 0);
    EXPECT_TRUE(SameRows(*img, back.get()));
    PixImg proto{};
    ImageFileInfo read{};
    ASSERT_EQ(piximgio::ReadFileInfo(&proto, &read, path.c_str(), 0), 0);
    EXPECT_EQ(read.x_dpi, 300.0f);
    EXPECT_EQ(read.y_dpi, 150.0f);
    EXPECT_EQ(read.compression, c.compression);
  }
}

TEST(TiffWriter, GreyToGroup4ByThresholdAndBitsToJpegBytes) {
  TempDir dir;
  Image grey(TYP_UINT8, 40, 9, 1);
  ImageFileInfo g4{};
  g4.compression = 7;
  const std::string path = dir.File("g4.tif");
  ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*grey, &g4, 0), 0);
  const std::string report = Info(path);
  EXPECT_TRUE(Has(report, "Compression Scheme: CCITT Group 4")) << report;
  EXPECT_TRUE(Has(report, "Bits/Sample: 1")) << report;
  piximg::ImageGuard back;
  ASSERT_EQ(Load(path, 0, back), 0);
  ASSERT_EQ(back->scalar_type, TYP_UINT1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ((RowPtr(back.get(), y)[x / 8] >> (7 - x % 8)) & 1, RowPtr(*grey, y)[x] >= 128 ? 1 : 0);

  Image wide(TYP_UINT16, 8, 8, 1);
  EXPECT_EQ(piximgio::SaveFile(dir.File("g4_16.tif").c_str(), &*wide, &g4, 0), -8);

  Image bits(TYP_UINT1, 32, 16, 1);
  ImageFileInfo jpeg{};
  jpeg.compression = 4;
  jpeg.quality = 101;  // out of range: the library's own quality applies
  const std::string jpath = dir.File("jpeg.tif");
  ASSERT_EQ(piximgio::SaveFile(jpath.c_str(), &*bits, &jpeg, 0), 0);
  const std::string jreport = Info(jpath);
  EXPECT_TRUE(Has(jreport, "Compression Scheme: JPEG")) << jreport;
  EXPECT_TRUE(Has(jreport, "Bits/Sample: 8")) << jreport;
  piximg::ImageGuard jback;
  ASSERT_EQ(Load(jpath, 0, jback), 0);
  ASSERT_EQ(jback->scalar_type, TYP_UINT8);
  int wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool set = (RowPtr(*bits, y)[x / 8] >> (7 - x % 8)) & 1;
      wrong += (RowPtr(jback.get(), y)[x] >= 128) != set;
    }
  EXPECT_EQ(wrong, 0);  // JPEG blurs 0 and 255 but keeps their side of 128
}

TEST(TiffWriter, AppendsAndReplacesPages) {
  TempDir dir;
  const std::string path = dir.File("pages.tif");
  Image p0(TYP_UINT8, 21, 11, 1, 1), p1(TYP_UINT8, 17, 5, 3, 2), p2(TYP_UINT16, 9, 13, 1, 3);
  ImageFileInfo lzw{};
  lzw.compression = 1;
  ImageFileInfo deflate{};
  deflate.compression = 2;
  ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*p0, &lzw, 0), 0);
  ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*p1, nullptr, 1), 0);
  ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*p2, &deflate, 2), 0);
  std::string report = Info(path);
  EXPECT_TRUE(Has(report, "Page Number: 2-3")) << report;
  EXPECT_EQ(piximgio::SaveFile(path.c_str(), &*p0, nullptr, 4), -1);

  // Page 1 replaced; pages 0 and 2 decoded and written back with their own
  // compression.
  Image q1(TYP_UINT8, 30, 7, 1, 4);
  ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*q1, nullptr, 1), 0);
  report = Info(path);
  EXPECT_TRUE(Has(report, "Page Number: 0-3")) << report;
  EXPECT_TRUE(Has(report, "Page Number: 1-3")) << report;
  EXPECT_TRUE(Has(report, "Page Number: 2-3")) << report;
  EXPECT_TRUE(Has(report, "Compression Scheme: LZW")) << report;
  EXPECT_TRUE(Has(report, "Compression Scheme: AdobeDeflate") || Has(report, "Compression Scheme: Deflate"))
      << report;
  const PixImg* want[3] = {&*p0, &*q1, &*p2};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    piximg::ImageGuard back;
    ASSERT_EQ(Load(path, page, back), 0);
    EXPECT_TRUE(SameRows(*want[page], back.get()));
  }
  EXPECT_EQ(FilesIn(dir.path()).size(), 1u);  // no temporary file left behind
}

TEST(TiffWriter, ANonTiffFileIsReplacedByOnePage) {
  TempDir dir;
  const std::string path = dir.File("notes.tif");
  piximgio_test::WriteBytes(path, std::vector<std::uint8_t>(100, 'x'));
  Image img(TYP_UINT8, 10, 10, 1);
  ASSERT_EQ(piximgio::SaveFile(path.c_str(), &*img, nullptr, 0), 0);
  EXPECT_TRUE(Has(Info(path), "Page Number: 0-1"));
  EXPECT_EQ(piximgio::SaveFile(path.c_str(), &*img, nullptr, 2), -1);
}

TEST(TiffWriter, FailedReplacementsLeaveTheFileUntouched) {
  TempDir dir;
  {
    SCOPED_TRACE("a tiled page cannot be kept");
    const std::string path = dir.File("tiled.tif");
    const std::vector<std::uint8_t> original = ReadBytes(piximgio_test::DataPath("tiff_gray8_tiled.tif"));
    piximgio_test::WriteBytes(path, original);
    Image img(TYP_UINT8, 10, 10, 1);
    EXPECT_EQ(piximgio::SaveFile(path.c_str(), &*img, nullptr, 0), -5);
    EXPECT_EQ(ReadBytes(path), original);
  }
  {
    SCOPED_TRACE("the new page cannot be written after the kept ones were read");
    const std::string path = dir.File("three.tif");
    const std::vector<std::uint8_t> original = ReadBytes(piximgio_test::DataPath("tiff_multipage.tif"));
    piximgio_test::WriteBytes(path, original);
    Image wide(TYP_UINT16, 8, 8, 1);
    ImageFileInfo g4{};
    g4.compression = 7;
    EXPECT_EQ(piximgio::SaveFile(path.c_str(), &*wide, &g4, 1), -8);
    EXPECT_EQ(ReadBytes(path), original);
  }
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u);  // no temporary file left behind
}

TEST(TiffWriter, StreamsWithoutAPathAreRefusedForWriting) {
  const std::uint8_t bytes[8] = {};
  piximgio::BinaryMemoryReadonlyStream stream(bytes, sizeof bytes);
  Image img(TYP_UINT8, 4, 4, 1);
  EXPECT_EQ(piximgio::SaveTiff(&stream, &*img, nullptr, 0), -1);  // the memory stream's Open(2)
  PixImg empty{};
  EXPECT_EQ(piximgio::SaveTiff(&stream, &empty, nullptr, 0), -1);
  EXPECT_EQ(piximgio::SaveTiff(&stream, &*img, nullptr, -1), -1);
  EXPECT_EQ(piximgio::SaveTiff(&stream, &*img, nullptr, 65536), -1);
}

}  // namespace
