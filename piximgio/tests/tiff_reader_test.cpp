// TIFF reading against the pixels that ImageMagick and tiff2rgba decode from
// the same files (make_fixtures_tiff_jp2.sh), the header and information of
// pages, and the codes of what the reader refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/tests/io_test_util.h"
#include "piximgio/tests/tiff_test_util.h"
#include "piximgio/tiff/tiff_bits.h"
#include "piximgio/tiff/tiff_reader.h"

namespace {

using piximgio_test::DataPath;
using piximgio_test::Picture;
using piximgio_test::ReadAnyPnm;
using piximgio_test::ReadBytes;

struct Loaded {
  int result = 0;
  piximg::ImageGuard image;
  std::string log;
};

void AllocAndLoadFile(const std::string& name, int page, Loaded& out, int max_w = 0, int max_h = 0) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath(name));
  ASSERT_FALSE(bytes.empty()) << name;
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  out.result = piximgio::AllocAndLoadTiff(&out.image.get(), &stream, page, max_w, max_h);
  out.log = stream.GetErrorText();
}

int Prototype(const std::string& name, int page, PixImg& img, ImageFileInfo& info, std::string* log = nullptr) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath(name));
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  const int r = piximgio::ReadTiffPrototype(&img, &info, &stream, page);
  if (log != nullptr) *log = stream.GetErrorText();
  return r;
}

int LoadInto(const std::string& name, int page, PixImg& img, std::string* log = nullptr) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath(name));
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  const int r = piximgio::LoadTiff(&img, &stream, page);
  if (log != nullptr) *log = stream.GetErrorText();
  return r;
}

Picture PictureOfAny(const PixImg& img) {
  return img.scalar_type == TYP_UINT1 ? piximgio_test::PictureOfBits(img) : piximgio_test::PictureOf(img);
}

struct Fixture {
  const char* file;
  int page;
  const char* expected;
  int type;
  int channels;
  int (*scale)(int);  // maps the expected file's samples to the page's values
};

int Same(int v) { return v; }
int From16To12(int v) { return v >> 4; }
int From8To4(int v) { return v / 17; }

const Fixture kFixtures[] = {
    {"tiff_rgb8_lzw_strips.tif", 0, "tiff_rgb8_lzw_strips.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_gray8_tiled.tif", 0, "tiff_gray8_tiled.expected.pnm", TYP_UINT8, 1, Same},
    {"tiff_gray16_zip.tif", 0, "tiff_gray16_zip.expected.pnm", TYP_UINT16, 1, Same},
    {"tiff_bilevel_g4.tif", 0, "tiff_bilevel_g4.expected.pnm", TYP_UINT1, 1, Same},
    {"tiff_bilevel_minisblack.tif", 0, "tiff_bilevel_minisblack.expected.pnm", TYP_UINT1, 1, Same},
    {"tiff_ycbcr_jpeg.tif", 0, "tiff_ycbcr_jpeg.expected.pnm", TYP_UINT8, 4, Same},
    {"tiff_gray12.tif", 0, "tiff_gray12.expected.pnm", TYP_UINT16, 1, From16To12},
    {"tiff_gray4.tif", 0, "tiff_gray4.expected.pnm", TYP_UINT8, 1, From8To4},
    {"tiff_multipage.tif", 1, "tiff_rgb8_lzw_strips.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_multipage.tif", 2, "tiff_gray16_zip.expected.pnm", TYP_UINT16, 1, Same},
    {"tiff_orient1.tif", 0, "tiff_orient1.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient2.tif", 0, "tiff_orient2.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient3.tif", 0, "tiff_orient3.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient4.tif", 0, "tiff_orient4.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient5.tif", 0, "tiff_orient5.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient6.tif", 0, "tiff_orient6.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient7.tif", 0, "tiff_orient7.expected.pnm", TYP_UINT8, 3, Same},
    {"tiff_orient8.tif", 0, "tiff_orient8.expected.pnm", TYP_UINT8, 3, Same},
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file << " page " << f.page; }

class TiffFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(TiffFixture, DecodesAsTheToolsDo) {
  const Fixture& f = GetParam();
  Loaded loaded;
  AllocAndLoadFile(f.file, f.page, loaded);
  ASSERT_EQ(loaded.result, 0) << loaded.log;
  EXPECT_EQ(loaded.log, "");
  EXPECT_EQ(loaded.image->scalar_type, f.type);
  EXPECT_EQ(loaded.image->channels, f.channels);
  const Picture expected = piximgio_test::MapSamples(ReadAnyPnm(DataPath(f.expected)), f.scale);
  EXPECT_TRUE(piximgio_test::SamePicture(expected, PictureOfAny(loaded.image.get())));

  // The prototype, an allocation of it and a load give the same pixels.
  PixImg proto{};
  ImageFileInfo info{};
  ASSERT_EQ(Prototype(f.file, f.page, proto, info), 0);
  EXPECT_EQ(proto.width, expected.width);
  EXPECT_EQ(proto.height, expected.height);
  piximg::ImageGuard guard(proto);
  ASSERT_EQ(piximg::AllocImage(guard.get(), 16), 0);
  ASSERT_EQ(LoadInto(f.file, f.page, guard.get()), 0);
  EXPECT_TRUE(piximgio_test::SamePicture(expected, PictureOfAny(guard.get())));
}

INSTANTIATE_TEST_SUITE_P(Files, TiffFixture, ::testing::ValuesIn(kFixtures));

TEST(TiffReader, PaletteGivesIndicesIntoItsColormap) {
  Loaded loaded;
  AllocAndLoadFile("tiff_palette.tif", 0, loaded);
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded.image->channels, 1);
  TIFF* tif = TIFFOpen(DataPath("tiff_palette.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint16_t *red, *green, *blue;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
  const Picture colours = ReadAnyPnm(DataPath("tiff_palette.expected.pnm"));
  for (int y = 0; y < colours.height; ++y)
    for (int x = 0; x < colours.width; ++x) {
      const int index = RowPtr(loaded.image.get(), y)[x];
      ASSERT_LT(index, 16);
      const std::uint8_t* want = &colours.samples[(std::size_t(y) * colours.width + x) * 3];
      // ImageMagick brings the 16-bit colours to 8 bits by its own rounding.
      ASSERT_NEAR(red[index] / 257.0, want[0], 1.0) << x << "," << y;
      ASSERT_NEAR(green[index] / 257.0, want[1], 1.0);
      ASSERT_NEAR(blue[index] / 257.0, want[2], 1.0);
    }
  TIFFClose(tif);
}

TEST(TiffReader, OneBitPagesIntoBytesAndBits) {
  // Min-is-white: a 0 bit is white, so into bytes it gives 255, and into one
  // bit per pixel every stored bit is inverted.
  const Picture white_is_zero = ReadAnyPnm(DataPath("tiff_bilevel_g4.expected.pnm"));
  piximg_test::TestImage bytes(TYP_UINT8, white_is_zero.width, white_is_zero.height, 1);
  ASSERT_EQ(LoadInto("tiff_bilevel_g4.tif", 0, bytes.img()), 0);
  EXPECT_TRUE(piximgio_test::SamePicture(white_is_zero, piximgio_test::PictureOf(bytes.img())));
  EXPECT_TRUE(bytes.CanariesIntact());
  piximg_test::TestImage bits(TYP_UINT1, white_is_zero.width, white_is_zero.height, 1);
  ASSERT_EQ(LoadInto("tiff_bilevel_g4.tif", 0, bits.img()), 0);
  EXPECT_TRUE(piximgio_test::SamePicture(white_is_zero, piximgio_test::PictureOfBits(bits.img())));
  EXPECT_TRUE(bits.CanariesIntact());  // the bits past the row's end are kept
}

TEST(TiffReader, PageFillsTheCornerOfALargerImage) {
  for (const char* name : {"tiff_orient1.tif", "tiff_orient3.tif", "tiff_orient6.tif"}) {
    SCOPED_TRACE(name);
    const Picture expected = ReadAnyPnm(DataPath(std::string(name).replace(12, 4, ".expected.pnm")));
    piximg_test::TestImage big(TYP_UINT8, expected.width + 5, expected.height + 4, 3);
    for (int y = 0; y < big.img().height; ++y) std::memset(RowPtr(big.img(), y), 0x3C, std::size_t(RowBytes(big.img())));
    ASSERT_EQ(LoadInto(name, 0, big.img()), 0);
    for (int y = 0; y < big.img().height; ++y)
      for (int x = 0; x < big.img().width * 3; ++x) {
        const std::uint8_t got = RowPtr(big.img(), y)[x];
        if (y < expected.height && x < expected.width * 3)
          ASSERT_EQ(got, expected.samples[std::size_t(y) * expected.width * 3 + x]) << x << "," << y;
        else
          ASSERT_EQ(got, 0x3C) << "outside the page at " << x << "," << y;
      }
    EXPECT_TRUE(big.CanariesIntact());
  }
}

TEST(TiffReader, PrototypeAndInformation) {
  struct Case {
    const char* file;
    int width, height, channels, type, compression;
    float dpi;
  };
  const Case cases[] = {
      // Files without resolution tags report 0 dpi.
      {"tiff_rgb8_lzw_strips.tif", 37, 23, 3, TYP_UINT8, 1, 0.0f},
      {"tiff_bilevel_g4.tif", 37, 23, 1, TYP_UINT1, 7, 0.0f},
      {"tiff_gray16_zip.tif", 29, 17, 1, TYP_UINT16, 0, 0.0f},  // Adobe Deflate (8) is no kind
      {"tiff_ycbcr_jpeg.tif", 37, 23, 4, TYP_UINT8, 4, 0.0f},
      {"tiff_orient6.tif", 6, 10, 3, TYP_UINT8, 0, 0.0f},  // stored 10 x 6, turned
      {"tiff_resunit_cm.tif", 37, 23, 1, TYP_UINT8, 0, 254.0f},  // 100 per centimetre
      {"tiff_gray8_miniswhite.tif", 37, 23, 1, TYP_UINT8, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PixImg img{};
    ImageFileInfo info{};
    info.focal_length_num = 11;
    ASSERT_EQ(Prototype(c.file, 0, img, info), 0);
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.channels, c.channels);
    EXPECT_EQ(img.scalar_type, c.type);
    EXPECT_EQ(img.stride, 0);
    EXPECT_EQ(img.p_zero_line, nullptr);
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.compression, c.compression);
    EXPECT_NEAR(info.x_dpi, c.dpi, 1e-3);
    EXPECT_NEAR(info.y_dpi, c.dpi, 1e-3);
    EXPECT_EQ(info.quality, 0);
    EXPECT_EQ(info.focal_length_num, 11u);  // not the reader's field
  }
}

TEST(TiffReader, RefusalsAndTheirCodes) {
  PixImg img{};
  ImageFileInfo info{};
  EXPECT_EQ(Prototype("tiff_multipage.tif", 3, img, info), -1);
  EXPECT_EQ(Prototype("tiff_multipage.tif", 65536, img, info), -1);
  EXPECT_EQ(Prototype("tiff_multipage.tif", -1, img, info), -1);
  Loaded beyond;
  AllocAndLoadFile("tiff_multipage.tif", 3, beyond);
  EXPECT_EQ(beyond.result, -1);

  // An 8-bit min-is-white page has a prototype but is not loaded.
  ASSERT_EQ(Prototype("tiff_gray8_miniswhite.tif", 0, img, info), 0);
  piximg_test::TestImage grey(TYP_UINT8, 37, 23, 1);
  const std::vector<std::uint8_t> before = grey.Bytes();
  EXPECT_EQ(LoadInto("tiff_gray8_miniswhite.tif", 0, grey.img()), -8);
  EXPECT_EQ(LoadInto("tiff_multipage.tif", 3, grey.img()), -1);
  EXPECT_EQ(grey.Bytes(), before);

  struct Mismatch {
    const char* why;
    int type, width, height, channels, code;
  };
  const Mismatch mismatches[] = {
      {"channels", TYP_UINT8, 37, 23, 1, -1},       {"too narrow", TYP_UINT8, 36, 23, 3, -1},
      {"too low", TYP_UINT8, 37, 22, 3, -1},        {"container", TYP_UINT16, 37, 23, 3, -1},
      {"class", TYP_INT8, 37, 23, 3, -1},
  };
  for (const Mismatch& m : mismatches) {
    SCOPED_TRACE(m.why);
    piximg_test::TestImage target(m.type, m.width, m.height, m.channels);
    const std::vector<std::uint8_t> untouched = target.Bytes();
    EXPECT_EQ(LoadInto("tiff_rgb8_lzw_strips.tif", 0, target.img()), m.code);
    EXPECT_EQ(target.Bytes(), untouched);
  }
  // The RGBA conversion writes whole bytes of four channels only.
  piximg_test::TestImage wide(TYP_UINT16, 37, 23, 4);
  EXPECT_EQ(LoadInto("tiff_ycbcr_jpeg.tif", 0, wide.img()), -8);
  EXPECT_TRUE(wide.CanariesIntact());

  Loaded limited;
  AllocAndLoadFile("tiff_rgb8_lzw_strips.tif", 0, limited, 36, 0);
  EXPECT_EQ(limited.result, -1);
  EXPECT_EQ(limited.image->p_zero_line, nullptr);
  EXPECT_EQ(limited.image->width, 37);  // the header is filled
}

TEST(TiffReader, LibraryErrorsGoToTheStreamLog) {
  Loaded corrupt;
  AllocAndLoadFile("tiff_corrupt_lzw.tif", 0, corrupt);
  EXPECT_EQ(corrupt.result, -5);
  EXPECT_NE(corrupt.log.find("Using code not yet in table"), std::string::npos) << corrupt.log;

  const std::uint8_t not_tiff[] = {'I', 'I', 0x2A, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  piximgio::BinaryMemoryReadonlyStream stream(not_tiff, sizeof not_tiff);
  piximg::ImageGuard img;
  EXPECT_EQ(piximgio::AllocAndLoadTiff(&img.get(), &stream, 0, 0, 0), -1);  // no readable page
  piximgio::BinaryMemoryReadonlyStream bad_magic(reinterpret_cast<const std::uint8_t*>("IIxx...."), 8);
  PixImg proto{};
  EXPECT_EQ(piximgio::ReadTiffPrototype(&proto, nullptr, &bad_magic, 0), -5);
  EXPECT_EQ(std::string(bad_magic.GetErrorText()), "Not a TIFF file, bad version number 30840 (0x7878)");
}

// Pages the standard tools do not write, made with libtiff itself.
class TiffRawPages : public ::testing::Test {
 protected:
  piximgio_test::TempDir dir_;
  int Load(const piximgio_test::RawTiffPage& page, PixImg& img) {
    const std::string path = dir_.File("raw.tif");
    EXPECT_TRUE(piximgio_test::WriteRawTiff(path, page));
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
    return piximgio::LoadTiff(&img, &stream, 0);
  }
  int Alloc(const piximgio_test::RawTiffPage& page, piximg::ImageGuard& img) {
    const std::string path = dir_.File("raw.tif");
    EXPECT_TRUE(piximgio_test::WriteRawTiff(path, page));
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
    return piximgio::AllocAndLoadTiff(&img.get(), &stream, 0, 0, 0);
  }
};

TEST_F(TiffRawPages, OneBitMirroredLeftRightNeedsBytes) {
  // 12 x 2, one bit: the in-place left-right mirror of one-bit rows is refused.
  piximgio_test::RawTiffPage page{12, 2, 1, 1, PHOTOMETRIC_MINISBLACK, 2, SAMPLEFORMAT_UINT, 0,
                                  {0xF0, 0x10, 0x0F, 0x20}};
  piximg_test::TestImage bits(TYP_UINT1, 12, 2, 1);
  EXPECT_EQ(Load(page, bits.img()), -8);
  piximg_test::TestImage bytes(TYP_UINT8, 12, 2, 1);
  ASSERT_EQ(Load(page, bytes.img()), 0);
  // Stored 1111 0000 0001 and 0000 1111 0010, mirrored.
  const std::uint8_t want[2][12] = {{255, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255},
                                    {0, 255, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(RowPtr(bytes.img(), y)[x], want[y][x]) << x << "," << y;
}

TEST_F(TiffRawPages, SignedTwelveBitSamplesAreSignExtended) {
  // -1, 2047, -2048, 5 as 12-bit two's complement, packed.
  piximgio_test::RawTiffPage page{4, 1, 1, 12, PHOTOMETRIC_MINISBLACK, 1, SAMPLEFORMAT_INT, 0,
                                  {0xFF, 0xF7, 0xFF, 0x80, 0x00, 0x05}};
  piximg::ImageGuard img;
  ASSERT_EQ(Alloc(page, img), 0);
  ASSERT_EQ(img->scalar_type, TYP_INT16);
  const auto* row = reinterpret_cast<const std::int16_t*>(RowPtr(img.get(), 0));
  EXPECT_EQ(row[0], -1);
  EXPECT_EQ(row[1], 2047);
  EXPECT_EQ(row[2], -2048);
  EXPECT_EQ(row[3], 5);
}

TEST_F(TiffRawPages, TwentyFourBitSamplesGoToThirtyTwoBits) {
  piximgio_test::RawTiffPage page{2, 1, 1, 24, PHOTOMETRIC_MINISBLACK, 1, SAMPLEFORMAT_UINT, 0,
                                  {0x01, 0x02, 0x03, 0xFF, 0xFE, 0xFD}};
  piximg::ImageGuard img;
  ASSERT_EQ(Alloc(page, img), 0);
  ASSERT_EQ(img->scalar_type, TYP_UINT32);
  const auto* row = reinterpret_cast<const std::uint32_t*>(RowPtr(img.get(), 0));
  // libtiff hands 24-bit samples over in host order (it writes them so too).
  EXPECT_EQ(row[0], 0x030201u);
  EXPECT_EQ(row[1], 0xFDFEFFu);
}

TEST_F(TiffRawPages, FloatSamplesAndTilesOfPackedBits) {
  const float values[2] = {1.5f, -2.25f};
  piximgio_test::RawTiffPage page{2, 1, 1, 32, PHOTOMETRIC_MINISBLACK, 1, SAMPLEFORMAT_IEEEFP, 0, {}};
  page.data.resize(8);
  std::memcpy(page.data.data(), values, 8);
  piximg::ImageGuard img;
  ASSERT_EQ(Alloc(page, img), 0);
  ASSERT_EQ(img->scalar_type, TYP_REAL32);
  EXPECT_EQ(reinterpret_cast<const float*>(RowPtr(img.get(), 0))[1], -2.25f);

  // A tiled one-bit page: refused, never reported as decoded.
  piximgio_test::RawTiffPage tiled{20, 20, 1, 1, PHOTOMETRIC_MINISBLACK, 1, SAMPLEFORMAT_UINT, 16, {}};
  tiled.data.assign(4 * 16 * 2, 0x5A);
  piximg::ImageGuard bits;
  EXPECT_EQ(Alloc(tiled, bits), -8);
}

TEST(TiffBits, RoutinesAgainstTheirDefinitions) {
  const std::uint8_t src[3] = {0xA5, 0x3C, 0x80};
  std::uint8_t bytes[20];
  ASSERT_EQ(piximgio::UnpackBits(bytes, src, 17, false), 0);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(bytes[i], (src[i / 8] & (0x80 >> (i % 8))) ? 255 : 0);
  ASSERT_EQ(piximgio::UnpackBits(bytes, src, 17, true), 0);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 255);

  std::uint8_t copy[3] = {0x00, 0x00, 0x7F};
  ASSERT_EQ(piximgio::CopyBits(copy, src, 19, true), 0);
  EXPECT_EQ(copy[0], 0x5A);
  EXPECT_EQ(copy[1], 0xC3);
  EXPECT_EQ(copy[2], 0x7F);  // 3 bits written (011, the complement of 100), 5 kept

  std::uint8_t packed[2] = {0xFF, 0xFF};
  const std::uint8_t levels[9] = {0, 127, 128, 255, 10, 200, 128, 0, 255};
  ASSERT_EQ(piximgio::PackBitsByThreshold(packed, levels, 128, 9, false), 0);
  EXPECT_EQ(packed[0], 0x36);
  EXPECT_EQ(packed[1], 0xFF);  // bit 8 set, the 7 beyond the count untouched

  // 36-bit samples need more than 32 bits of assembly.
  const std::uint8_t wide[9] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x12};
  std::uint64_t out[2];
  ASSERT_EQ(piximgio::UnpackSamples(out, wide, 2, 36), 0);
  EXPECT_EQ(out[0], 0x123456789ull);
  EXPECT_EQ(out[1], 0xABCDEF012ull);
  std::uint16_t nines[3];
  const std::uint8_t nine_bits[4] = {0xFF, 0x80, 0x00, 0x40};  // 111111111 000000000 000000010
  ASSERT_EQ(piximgio::UnpackSamples(nines, nine_bits, 3, 9), 0);
  EXPECT_EQ(nines[0], 0x1FF);
  EXPECT_EQ(nines[1], 0x000);
  EXPECT_EQ(nines[2], 0x002);
  EXPECT_EQ(piximgio::UnpackBits(nullptr, src, 1, false), -1);
  EXPECT_EQ(piximgio::UnpackSamples(out, nullptr, 1, 8), -1);
}

// Pages from memory are decoded from the caller's bytes in place, pages from
// a file through reads; rows that need no conversion are decoded straight
// into the target. Every layout of the target gets the same pixels and keeps
// the bytes around its rows, and a cut file fails alike either way.
TEST(TiffReader, MemoryAndFileStreamsIntoEveryLayout) {
  struct Case {
    const char* file;
    const char* expected;
    int type, channels;
  };
  const Case cases[] = {
      {"tiff_rgb8_lzw_strips.tif", "tiff_rgb8_lzw_strips.expected.pnm", TYP_UINT8, 3},
      {"tiff_gray16_zip.tif", "tiff_gray16_zip.expected.pnm", TYP_UINT16, 1},
      {"tiff_gray8_tiled.tif", "tiff_gray8_tiled.expected.pnm", TYP_UINT8, 1},
      {"tiff_bilevel_g4.tif", "tiff_bilevel_g4.expected.pnm", TYP_UINT1, 1},  // min-is-white, 37 bits
      {"tiff_bilevel_g4.tif", "tiff_bilevel_g4.expected.pnm", TYP_UINT8, 1},
      {"tiff_bilevel_minisblack.tif", "tiff_bilevel_minisblack.expected.pnm", TYP_UINT1, 1},
      {"tiff_gray4.tif", "tiff_gray4.expected.pnm", TYP_UINT8, 1},
      {"tiff_orient6.tif", "tiff_orient6.expected.pnm", TYP_UINT8, 3},
      {"tiff_ycbcr_jpeg.tif", "tiff_ycbcr_jpeg.expected.pnm", TYP_UINT8, 4},
  };
  const piximg_test::Layout layouts[] = {piximg_test::Layout::kTight, piximg_test::Layout::kPadded,
                                         piximg_test::Layout::kBottomUp};
  const piximgio_test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = DataPath(c.file);
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    Picture expected = ReadAnyPnm(DataPath(c.expected));
    if (std::string(c.file) == "tiff_gray4.tif") expected = piximgio_test::MapSamples(expected, From8To4);
    for (const piximg_test::Layout layout : layouts)
      for (const bool from_memory : {true, false}) {
        SCOPED_TRACE(std::string(c.file) + " type " + std::to_string(c.type) + " layout " +
                     std::to_string(int(layout)) + (from_memory ? " memory" : " file"));
        piximg_test::TestImage img(c.type, expected.width, expected.height, c.channels, layout);
        piximgio::BinaryMemoryReadonlyStream memory(bytes.data(), bytes.size());
        piximgio::BinaryFileStream file(path.c_str());
        ASSERT_EQ(file.Open(0), 0);
        piximgio::BinaryStream& stream = from_memory ? static_cast<piximgio::BinaryStream&>(memory) : file;
        ASSERT_EQ(piximgio::LoadTiff(&img.img(), &stream, 0), 0);
        EXPECT_TRUE(piximgio_test::SamePicture(expected, PictureOfAny(img.img())));
        EXPECT_TRUE(img.CanariesIntact());
      }

    // Cuts inside the header, the directory and the image data.
    for (const std::size_t keep : {std::size_t{7}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(keep));
      const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
      const std::string cut_path = dir.File("cut.tif");
      piximgio_test::WriteBytes(cut_path, cut);
      piximg_test::TestImage a(c.type, expected.width, expected.height, c.channels);
      piximg_test::TestImage b(c.type, expected.width, expected.height, c.channels);
      piximgio::BinaryMemoryReadonlyStream memory(cut.data(), cut.size());
      piximgio::BinaryFileStream file(cut_path.c_str());
      ASSERT_EQ(file.Open(0), 0);
      const int from_memory = piximgio::LoadTiff(&a.img(), &memory, 0);
      EXPECT_EQ(from_memory, piximgio::LoadTiff(&b.img(), &file, 0));
      // Without its last byte a file may still hold every strip.
      if (keep < bytes.size() - 1) {
        EXPECT_LT(from_memory, 0);
      }
      if (from_memory == 0) {
        EXPECT_EQ(a.Bytes(), b.Bytes());
      }
      EXPECT_TRUE(a.CanariesIntact());
    }
  }
}

TEST(TiffReader, RowPadding) {
  piximg_test::TestImage padded(TYP_UINT8, 5, 3, 4);
  piximg_test::TestImage tight(TYP_UINT8, 5, 3, 4, piximg_test::Layout::kTight);
  piximg_test::TestImage one_row(TYP_UINT8, 5, 1, 4);
  EXPECT_EQ(piximgio::HasRowPadding(padded.img()), 1);
  EXPECT_EQ(piximgio::HasRowPadding(tight.img()), 0);
  EXPECT_EQ(piximgio::HasRowPadding(one_row.img()), 0);
  PixImg empty{};
  EXPECT_EQ(piximgio::HasRowPadding(empty), -1);
}

}  // namespace
