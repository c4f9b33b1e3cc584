#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io_test_util.h"
#include "piximg/testing/test_images.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace piximgio;
using piximgio_test::DataPath;
using piximgio_test::Picture;
using piximgio_test::PictureOf;
using piximgio_test::ReadBytes;
using piximgio_test::ReadPnm;
using piximgio_test::SamePicture;
using piximgio_test::TempDir;

// Decodes with a requested type and channel count carried by the record.
int LoadWithRequest(const std::string& file, int type, int channels, piximg::ImageGuard& img, std::string* log = nullptr) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath(file));
  BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  img->scalar_type = type;
  img->channels = channels;
  const int r = AllocAndLoadPng(&img.get(), &stream, 0, 0, 0);
  if (log != nullptr) *log = stream.GetErrorText();
  return r;
}

Picture DropChannel(const Picture& p) {
  Picture out{p.width, p.height, p.channels - 1, p.bytes_per_sample, {}};
  for (std::size_t i = 0; i < p.samples.size(); ++i) {
    if (i % p.channels != static_cast<std::size_t>(p.channels - 1)) out.samples.push_back(p.samples[i]);
  }
  return out;
}

TEST(PngReader, FormatsComeOutAsTheFileAndTheRequestSay) {
  const Picture rgba = piximgio_test::RawPicture(DataPath("rgba.rgba"), 19, 11, 4);
  const Picture rgb16 = ReadPnm(DataPath("rgb16.ppm"));
  // 8-bit of a 16-bit sample: the nearest value, round(v * 255 / 65535).
  Picture rgb16_as_8{rgb16.width, rgb16.height, 3, 1, {}};
  for (std::size_t i = 0; i < rgb16.samples.size(); i += 2) {
    const int v = (rgb16.samples[i] << 8) | rgb16.samples[i + 1];
    rgb16_as_8.samples.push_back(static_cast<std::uint8_t>(std::lround(v * 255.0 / 65535.0)));
  }
  const Picture grey1 = ReadPnm(DataPath("grey1.pgm"));
  struct {
    const char* shows;
    const char* file;
    int request_type, request_channels;
    int type, channels;
    Picture expected;
  } cases[] = {
      {"RGBA", "rgba.png", -1, 0, TYP_UINT8, 4, rgba},
      {"RGBA with alpha dropped", "rgba.png", -1, 3, TYP_UINT8, 3, DropChannel(rgba)},
      {"16-bit RGB in host order", "rgb16.png", -1, 0, TYP_UINT16, 3, rgb16},
      {"16-bit RGB asked for 8 bits", "rgb16.png", TYP_UINT8, 0, TYP_UINT8, 3, rgb16_as_8},
      {"palette with transparency", "palette_trns.png", -1, 0, TYP_UINT8, 4,
       piximgio_test::RawPicture(DataPath("palette_trns.rgba"), 19, 11, 4)},
      {"1-bit grey asked for 8 bits", "grey1.png", TYP_UINT8, 0, TYP_UINT8, 1, grey1},
      {"2-bit grey", "grey2.png", -1, 0, TYP_UINT8, 1, ReadPnm(DataPath("grey2.pgm"))},
      {"interlaced", "interlaced.png", -1, 0, TYP_UINT8, 1, ReadPnm(DataPath("interlaced.pgm"))},
  };
  for (const auto& c : cases) {
    piximg::ImageGuard img;
    ASSERT_EQ(LoadWithRequest(c.file, c.request_type, c.request_channels, img), 0) << c.shows;
    EXPECT_EQ(img->scalar_type, c.type) << c.shows;
    EXPECT_EQ(img->channels, c.channels) << c.shows;
    EXPECT_TRUE(SamePicture(c.expected, PictureOf(img.get()))) << c.shows;
  }
}

TEST(PngReader, OneBitGreyStaysOneBit) {
  piximg::ImageGuard img;
  ASSERT_EQ(LoadWithRequest("grey1.png", -1, 0, img), 0);
  EXPECT_EQ(img->scalar_type, TYP_UINT1);
  EXPECT_EQ(img->channels, 1);
  const Picture grey1 = ReadPnm(DataPath("grey1.pgm"));
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      EXPECT_EQ(piximg_test::GetSample(img.get(), y, x, 0), grey1.samples[y * grey1.width + x] ? 1u : 0u);
    }
  }
}

TEST(PngReader, PrototypeAndResolution) {
  TempDir dir;
  piximg::ImageGuard img;
  ASSERT_EQ(piximg::SetupPrototype(img.get(), 5, 4, 3, TYP_UINT8), 0);
  std::memset(img->p_zero_line, 9, static_cast<std::size_t>(img->stride) * 4);
  ImageFileInfo info{};
  info.x_dpi = 300;
  info.y_dpi = 150;
  const std::string path = dir.File("dpi.png");
  ASSERT_EQ(SaveFile(path.c_str(), &img.get(), &info, 0), 0);
  const std::vector<std::uint8_t> file = ReadBytes(path);
  const std::string bytes(file.begin(), file.end());
  const std::size_t phys = bytes.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  // 300 dpi = 11811 pixels per metre, 150 dpi = 5906, unit metre.
  EXPECT_EQ(bytes.substr(phys + 4, 9), std::string("\0\0\x2E\x23\0\0\x17\x12\x01", 9));
  PixImg proto{};
  ImageFileInfo back{};
  back.focal_length_num = 3;
  ASSERT_EQ(ReadFileInfo(&proto, &back, path.c_str(), 0), 0);
  EXPECT_EQ(back.format, FMT_PNG);
  EXPECT_NEAR(back.x_dpi, 299.9994, 1e-3);
  EXPECT_NEAR(back.y_dpi, 150.0124, 1e-3);  // 5906 / 39.37...
  EXPECT_EQ(back.focal_length_num, 3u);
  EXPECT_EQ(proto.width, 5);
  EXPECT_EQ(proto.channels, 3);
  int status = 0;
  std::string out;
  if (piximgio_test::RunToolIfPresent("pngcheck", path, status, out)) {
        EXPECT_EQ(status, 0) << out;
      }
  if (piximgio_test::RunToolIfPresent(piximgio_test::kIdentify, "-units PixelsPerInch -format '%w %h %x' " + path,
                                      status, out)) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(0, 4), "5 4 ") << out;
    EXPECT_NEAR(std::stod(out.substr(4)), 300.0, 0.01) << out;
  }
}

TEST(PngReader, BrokenFiles) {
  const std::vector<std::uint8_t> good = ReadBytes(DataPath("rgba.png"));
  {
    std::vector<std::uint8_t> bad = good;
    bad[6] ^= 0xFF;  // signature tail
    BinaryMemoryReadonlyStream stream(bad.data(), bad.size());
    PixImg img{};
    EXPECT_EQ(ReadPngPrototype(&img, nullptr, &stream, 0), -6);
  }
  {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 30));
    piximgio_test::Decoded d;
    piximgio_test::DecodeBytes(cut, d);
    EXPECT_EQ(d.result, -5);
    EXPECT_EQ(d.log, "`read` call failed (file corrupted?)");
  }
  {
    std::vector<std::uint8_t> tiny(good.begin(), good.begin() + 6);
    BinaryMemoryReadonlyStream stream(tiny.data(), tiny.size());
    PixImg img{};
    EXPECT_EQ(ReadPngPrototype(&img, nullptr, &stream, 0), -5);
  }
}

TEST(PngReader, LoadWantsExactlyTheFilesFormat) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("rgba.png"));
  BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  std::mt19937 rng(1);
  struct {
    const char* shows;
    int type, width, height, channels, result;
  } cases[] = {
      {"one pixel wider", TYP_UINT8, 20, 11, 4, -1},
      {"one row lower", TYP_UINT8, 19, 10, 4, -1},
      {"16-bit", TYP_UINT16, 19, 11, 4, -1},
      {"five channels", TYP_UINT8, 19, 11, 5, -8},
      {"32-bit", TYP_UINT32, 19, 11, 4, -8},
  };
  for (const auto& c : cases) {
    piximg_test::TestImage img(c.type, c.width, c.height, c.channels);
    img.FillRandom(rng);
    const std::vector<std::uint8_t> before = img.Bytes();
    EXPECT_EQ(LoadPng(&img.img(), &stream, 0), c.result) << c.shows;
    EXPECT_EQ(img.Bytes(), before) << c.shows;
  }
  piximg_test::TestImage img(TYP_UINT8, 19, 11, 4, piximg_test::Layout::kBottomUp);
  ASSERT_EQ(LoadPng(&img.img(), &stream, 0), 0);
  EXPECT_TRUE(SamePicture(piximgio_test::RawPicture(DataPath("rgba.rgba"), 19, 11, 4), PictureOf(img.img())));
  EXPECT_TRUE(img.CanariesIntact());
  PixImg empty{};
  EXPECT_EQ(LoadPng(&empty, &stream, 0), -1);
}

TEST(PngReader, AllocateAndLoadHonoursItsLimits) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("rgba.png"));
  BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  piximg::ImageGuard img;
  EXPECT_EQ(AllocAndLoadPng(&img.get(), &stream, 0, 18, 0), -1);
  EXPECT_EQ(img->width, 19);
  EXPECT_EQ(img->p_zero_line, nullptr);
  EXPECT_EQ(AllocAndLoadPng(&img.get(), &stream, 0, 19, 11), 0);
  EXPECT_EQ(AllocAndLoadPng(&img.get(), &stream, 0, 0, 0), -1);  // already holds pixels
}

TEST(PngWriter, RoundTripsEveryFormat) {
  TempDir dir;
  std::mt19937 rng(11);
  for (int type : {TYP_UINT1, TYP_UINT8, TYP_UINT16}) {
    for (int channels = 1; channels <= 4; ++channels) {
      if (type == TYP_UINT1 && channels > 1) continue;
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(channels));
      piximg_test::TestImage img(type, 23, 7, channels, piximg_test::Layout::kBottomUp);
      img.FillRandom(rng);
      const std::string path = dir.File("rt.png");
      ASSERT_EQ(SaveFile(path.c_str(), &img.img(), nullptr, 0), 0);
      piximg::ImageGuard back;
      back->scalar_type = type;
      BinaryFileStream stream(path.c_str());
      ASSERT_EQ(AllocAndLoad(&back.get(), &stream, 0), 0) << stream.GetErrorText();
      EXPECT_TRUE(piximg_test::SameSamples(img.img(), back.get()));
      int status = 0;
      std::string out;
      if (piximgio_test::RunToolIfPresent("pngcheck", path, status, out)) {
        EXPECT_EQ(status, 0) << out;
      }
    }
  }
}

TEST(PngWriter, QualityChoosesTheCompressionLevel) {
  TempDir dir;
  piximg::ImageGuard img;
  ASSERT_EQ(piximg::SetupPrototype(img.get(), 64, 64, 1, TYP_UINT8), 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) RowPtr(img.get(), y)[x] = static_cast<std::uint8_t>((x / 8 + y / 8) * 16);
  // The zlib header's level field: 0 fastest or stored, 2 default, 3 best.
  struct {
    int quality, zlib_level_field;
  } cases[] = {{5, 0}, {-5, 0}, {100, 3}, {-50, 2}, {0, 2}, {95, 3}};
  for (const auto& c : cases) {
    ImageFileInfo info{};
    info.quality = c.quality;
    const std::string path = dir.File("q.png");
    ASSERT_EQ(SaveFile(path.c_str(), &img.get(), &info, 0), 0);
    const std::vector<std::uint8_t> f = ReadBytes(path);
    const std::string s(f.begin(), f.end());
    const std::size_t idat = s.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    EXPECT_EQ(f[idat + 5] >> 6, c.zlib_level_field) << c.quality;
    EXPECT_EQ(s.find("pHYs"), std::string::npos);  // no resolution given
  }
}

TEST(PngWriter, ResolutionIsHeldToTheChunksRange) {
  TempDir dir;
  piximg::ImageGuard img;
  ASSERT_EQ(piximg::SetupPrototype(img.get(), 2, 2, 1, TYP_UINT8), 0);
  struct {
    float x_dpi, y_dpi;
    std::uint32_t x, y;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
               {-300, 1e30f, 0, 2147483647u},
               {0.01f, std::numeric_limits<float>::infinity(), 0, 2147483647u}};
  for (const auto& c : cases) {
    ImageFileInfo info{};
    info.x_dpi = c.x_dpi;
    info.y_dpi = c.y_dpi;
    const std::string path = dir.File("r.png");
    ASSERT_EQ(SaveFile(path.c_str(), &img.get(), &info, 0), 0);
    const std::vector<std::uint8_t> f = ReadBytes(path);
    const std::string s(f.begin(), f.end());
    const std::size_t phys = s.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    auto u32 = [&](std::size_t at) {
      return (std::uint32_t{f[at]} << 24) | (std::uint32_t{f[at + 1]} << 16) | (std::uint32_t{f[at + 2]} << 8) | f[at + 3];
    };
    EXPECT_EQ(u32(phys + 4), c.x);
    EXPECT_EQ(u32(phys + 8), c.y);
  }
}

TEST(PngWriter, RefusalsAreLoggedAndWriteNothing) {
  TempDir dir;
  struct {
    const char* shows;
    int type, channels;
    bool allocated;
    int page, result;
    const char* log;
  } cases[] = {
      {"page 1", TYP_UINT8, 3, true, 1, -1, ""},
      {"no pixels", TYP_UINT8, 3, false, 0, -1, "Empty image"},
      {"five channels", TYP_UINT8, 5, true, 0, -1, "Invalid number of channels. png supports 1-4 channels"},
      {"32-bit samples", TYP_UINT32, 1, true, 0, -1, "Unsupported image format"},
  };
  for (const auto& c : cases) {
    piximg::ImageGuard img;
    if (c.allocated) {
      ASSERT_EQ(piximg::SetupPrototype(img.get(), 3, 3, c.channels, c.type), 0);
    }
    const std::string path = dir.File("refused.png");
    BinaryFileStream stream(path.c_str());
    EXPECT_EQ(SavePng(&stream, &img.get(), nullptr, c.page), c.result) << c.shows;
    EXPECT_STREQ(stream.GetErrorText(), c.log) << c.shows;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.shows;
  }
  // One-bit RGB passes the checks but not the library.
  piximg::ImageGuard bits;
  ASSERT_EQ(piximg::SetupPrototype(bits.get(), 8, 2, 3, TYP_UINT1), 0);
  BinaryFileStream stream(dir.File("bits.png").c_str());
  EXPECT_EQ(SavePng(&stream, &bits.get(), nullptr, 0), -5);
  EXPECT_STRNE(stream.GetErrorText(), "");
}

TEST(PngWriteHelper, EncodesEightBitImagesWithAnUnknownUnitResolution) {
  piximg::ImageGuard img;
  ASSERT_EQ(piximg::SetupPrototype(img.get(), 6, 5, 4, TYP_UINT8), 0);
  for (int y = 0; y < 5; ++y)
    for (int i = 0; i < 24; ++i) RowPtr(img.get(), y)[i] = static_cast<std::uint8_t>(i * 10 + y);
  qz::image_io::ExtensibleBufferOutputStream sink;
  ASSERT_EQ(PngWriteHelper(&img.get(), &sink), 0);
  const std::string s(reinterpret_cast<const char*>(sink.GetData()), static_cast<std::size_t>(sink.GetSize()));
  const std::size_t phys = s.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(s.substr(phys + 4, 9), std::string(9, '\0'));
  const std::vector<std::uint8_t> bytes(s.begin(), s.end());
  piximgio_test::Decoded d;
  piximgio_test::DecodeBytes(bytes, d);
  ASSERT_EQ(d.result, 0);
  EXPECT_TRUE(piximg_test::SameSamples(img.get(), d.image.get()));

  for (auto [type, channels] : {std::pair{TYP_UINT8, 2}, std::pair{TYP_UINT16, 3}}) {
    piximg::ImageGuard refused;
    ASSERT_EQ(piximg::SetupPrototype(refused.get(), 2, 2, channels, type), 0);
    qz::image_io::ExtensibleBufferOutputStream empty;
    EXPECT_EQ(PngWriteHelper(&refused.get(), &empty), -2);
    EXPECT_EQ(empty.GetSize(), 0);
  }
}

}  // namespace
