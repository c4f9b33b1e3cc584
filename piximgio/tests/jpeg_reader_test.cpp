#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io_test_util.h"
#include "piximg/testing/test_images.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace piximgio;
using piximgio_test::DataPath;
using piximgio_test::Decoded;
using piximgio_test::DecodeBytes;
using piximgio_test::PictureOf;
using piximgio_test::ReadBytes;
using piximgio_test::ReadPnm;
using piximgio_test::SamePicture;

int Prototype(const std::string& file, PixImg* img, ImageFileInfo* info) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath(file));
  BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  return ReadStreamPrototype(img, &stream, info, 0);
}

TEST(JpegReader, DecodingAgreesWithDjpeg) {
  struct {
    const char* jpeg;
    const char* djpeg_output;
    int channels;
  } cases[] = {{"rgb.jpg", "rgb.ppm", 3}, {"grey_progressive.jpg", "grey_progressive.pgm", 1}};
  for (const auto& c : cases) {
    Decoded d;
    DecodeBytes(ReadBytes(DataPath(c.jpeg)), d);
    ASSERT_EQ(d.result, 0) << c.jpeg << ": " << d.log;
    EXPECT_EQ(d.image->channels, c.channels);
    EXPECT_TRUE(SamePicture(ReadPnm(DataPath(c.djpeg_output)), PictureOf(d.image.get()))) << c.jpeg;
  }
}

TEST(JpegReader, ExifOrientationPlacesPixelsUpright) {
  for (int o = 1; o <= 8; ++o) {
    const std::string file = "orient_" + std::to_string(o) + ".jpg";
    PixImg proto{};
    ImageFileInfo info{};
    ASSERT_EQ(Prototype(file, &proto, &info), 0);
    EXPECT_EQ(proto.width, o >= 5 ? 23 : 37) << file;
    EXPECT_EQ(proto.height, o >= 5 ? 37 : 23) << file;
    Decoded d;
    DecodeBytes(ReadBytes(DataPath(file)), d);
    ASSERT_EQ(d.result, 0) << file;
    EXPECT_TRUE(SamePicture(ReadPnm(DataPath("orient_" + std::to_string(o) + "_upright.ppm")),
                            PictureOf(d.image.get())))
        << file;
  }
}

TEST(JpegReader, LoadIntoALargerImageFillsItsTopLeftCorner) {
  for (int o : {1, 3, 6, 8}) {
    SCOPED_TRACE(o);
    const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("orient_" + std::to_string(o) + ".jpg"));
    const bool swaps = o >= 5;
    piximg_test::TestImage target(TYP_UINT8, (swaps ? 23 : 37) + 5, (swaps ? 37 : 23) + 4, 3);
    for (int y = 0; y < target.img().height; ++y) std::memset(RowPtr(target.img(), y), 0x5A, target.img().width * 3);
    BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
    ASSERT_EQ(LoadStream(&target.img(), &stream, 0), 0);
    PixImg corner{};
    ASSERT_EQ(piximg::GetRegion(corner, target.img(), 0, 0, swaps ? 23 : 37, swaps ? 37 : 23), 0);
    EXPECT_TRUE(SamePicture(ReadPnm(DataPath("orient_" + std::to_string(o) + "_upright.ppm")), PictureOf(corner)));
    // Outside the picture nothing changed.
    const std::uint8_t* last_row = RowPtr(target.img(), target.img().height - 1);
    for (int i = 0; i < target.img().width * 3; ++i) ASSERT_EQ(last_row[i], 0x5A);
    EXPECT_EQ(RowPtr(target.img(), 0)[(target.img().width - 1) * 3], 0x5A);
    EXPECT_TRUE(target.CanariesIntact());
  }
}

TEST(JpegReader, ExifFocalLengthAndResolution) {
  struct {
    const char* file;
    int width, height;
    double focal;
  } cases[] = {{"exif_be_focal.jpg", 23, 37, 35.5}, {"exif_le_focal.jpg", 37, 23, 4.25}};
  for (const auto& c : cases) {
    PixImg proto{};
    ImageFileInfo info{};
    ASSERT_EQ(Prototype(c.file, &proto, &info), 0);
    EXPECT_EQ(proto.width, c.width) << c.file;
    EXPECT_EQ(proto.height, c.height) << c.file;
    ASSERT_NE(info.focal_length_den, 0u) << c.file;
    EXPECT_DOUBLE_EQ(double(info.focal_length_num) / info.focal_length_den, c.focal) << c.file;
  }
  PixImg proto{};
  ImageFileInfo info{};
  info.focal_length_num = 7;  // kept: the file has no focal length
  ASSERT_EQ(Prototype("jfif_dpcm.jpg", &proto, &info), 0);
  EXPECT_FLOAT_EQ(info.x_dpi, 299.72f);
  EXPECT_FLOAT_EQ(info.y_dpi, 299.72f);
  EXPECT_EQ(info.format, FMT_JPEG);
  EXPECT_EQ(info.focal_length_num, 7u);
  ASSERT_EQ(Prototype("rgb.jpg", &proto, &info), 0);
  EXPECT_EQ(info.x_dpi, 0.0f);  // aspect ratio only, no unit
}

// Stored CMYK samples (255 = no ink) of the fixture's blocks, and their RGB by
// the plain formula's worked values.
struct CmykBlock {
  std::uint8_t stored[4];
  std::uint8_t rgb[3];
};
constexpr CmykBlock kCmykBlocks[] = {
    {{255, 255, 255, 255}, {255, 255, 255}}, {{0, 0, 0, 255}, {1, 1, 1}},
    {{128, 128, 128, 128}, {65, 65, 65}},    {{0, 0, 0, 0}, {0, 0, 0}},
    {{255, 255, 255, 0}, {0, 0, 0}},
};

std::vector<std::uint8_t> PlainRgb(const std::uint8_t s[4]) {
  std::vector<std::uint8_t> rgb(3);
  for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>(s[3] - (((255 - s[c]) * s[3]) >> 8));
  return rgb;
}

TEST(JpegReader, CmykWithoutProfileUsesThePlainFormula) {
  for (const char* file : {"cmyk_plain.jpg", "cmyk_icc_chunk2_missing.jpg"}) {
    Decoded d;
    DecodeBytes(ReadBytes(DataPath(file)), d);
    ASSERT_EQ(d.result, 0) << file;
    ASSERT_EQ(d.image->channels, 3);
    for (int b = 0; b < 5; ++b) {
      for (int y = 0; y < 8; y += 7) {
        const std::uint8_t* px = RowPtr(d.image.get(), y) + (8 * b + 3) * 3;
        EXPECT_EQ(std::vector<std::uint8_t>(px, px + 3),
                  std::vector<std::uint8_t>(kCmykBlocks[b].rgb, kCmykBlocks[b].rgb + 3))
            << file << " block " << b;
        EXPECT_EQ(std::vector<std::uint8_t>(px, px + 3), PlainRgb(kCmykBlocks[b].stored));
      }
    }
  }
}

TEST(JpegReader, CmykWithProfileGoesThroughTheColourTransform) {
  Decoded icc, reordered, plain;
  DecodeBytes(ReadBytes(DataPath("cmyk_icc.jpg")), icc);
  DecodeBytes(ReadBytes(DataPath("cmyk_icc_chunks_213.jpg")), reordered);
  DecodeBytes(ReadBytes(DataPath("cmyk_plain.jpg")), plain);
  ASSERT_EQ(icc.result, 0);
  ASSERT_EQ(reordered.result, 0);
  // Chunks are joined in sequence order, not file order.
  EXPECT_TRUE(SamePicture(PictureOf(icc.image.get()), PictureOf(reordered.image.get())));
  // lcms2 through the same profile agrees, except on the saturated cyan and
  // yellow blocks: this transform converts the D50 PCS to sRGB without
  // adapting the white point, which shows most on them.
  const piximgio_test::Picture lcms = ReadPnm(DataPath("cmyk_icc_lcms.ppm"));
  const piximgio_test::Picture ours = PictureOf(icc.image.get());
  ASSERT_EQ(ours.width, lcms.width);
  int differs_from_plain = 0;
  for (int b = 0; b < 10; ++b) {
    const int at = (8 * b + 3) * 3;
    for (int c = 0; c < 3; ++c) {
      if (b != 6 && b != 8) {
        EXPECT_NEAR(ours.samples[at + c], lcms.samples[at + c], 6) << "block " << b;
      }
      differs_from_plain += std::abs(ours.samples[at + c] - RowPtr(plain.image.get(), 0)[at + c]) > 20;
    }
  }
  EXPECT_GT(differs_from_plain, 10);
}

TEST(JpegReader, TruncatedFileDecodesWithAWarning) {
  std::vector<std::uint8_t> bytes = ReadBytes(DataPath("rgb.jpg"));
  // Cut in the middle of the scan data, after the start-of-scan segment.
  std::size_t sos = 2;
  while (bytes[sos + 1] != 0xDA) sos += 2 + ((bytes[sos + 2] << 8) | bytes[sos + 3]);
  bytes.resize(sos + (bytes.size() - sos) / 2);
  Decoded d;
  DecodeBytes(bytes, d);
  EXPECT_EQ(d.result, 0);
  EXPECT_NE(d.log.find("Premature end of JPEG file"), std::string::npos) << d.log;
}

TEST(JpegReader, NotAJpegIsALibraryError) {
  const std::vector<std::uint8_t> png = ReadBytes(DataPath("rgba.png"));
  BinaryMemoryReadonlyStream stream(png.data(), png.size());
  PixImg img{};
  EXPECT_EQ(ReadJpegPrototype(&img, nullptr, &stream, 0), -5);
  EXPECT_NE(std::string(stream.GetErrorText()).find("Not a JPEG file"), std::string::npos)
      << stream.GetErrorText();
}

// Delivers the first bytes, then fails as a broken disk would.
class FailingStream : public BinaryMemoryReadonlyStream {
 public:
  FailingStream(const std::vector<std::uint8_t>& b, std::int64_t good)
      : BinaryMemoryReadonlyStream(b.data(), b.size()), left_(good) {}
  std::int64_t Read(void* buffer, std::size_t count) override {
    if (left_ <= 0) return -1;
    const std::int64_t n = BinaryMemoryReadonlyStream::Read(buffer, std::min<std::int64_t>(count, left_));
    left_ -= n;
    return n;
  }

 private:
  std::int64_t left_;
};

TEST(JpegReader, ReadErrorIsNoEndOfFile) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("rgb.jpg"));
  FailingStream stream(bytes, 600);
  piximg::ImageGuard img;
  EXPECT_EQ(AllocAndLoadJpeg(&img.get(), &stream, 0, 0, 0), -5);
  EXPECT_NE(std::string(stream.GetErrorText()).find("read error"), std::string::npos) << stream.GetErrorText();
}

TEST(JpegReader, RefusalsLeaveTheImageAsItWas) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("rgb.jpg"));
  BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  PixImg proto{};
  EXPECT_EQ(ReadJpegPrototype(&proto, nullptr, &stream, 1), -1);
  EXPECT_EQ(AllocAndLoadJpeg(&proto, &stream, -1, 0, 0), -1);
  struct {
    const char* shows;
    int type, width, height, channels;
  } cases[] = {
      {"too narrow", TYP_UINT8, 36, 23, 3},
      {"too low", TYP_UINT8, 37, 22, 3},
      {"wrong channel count", TYP_UINT8, 37, 23, 1},
      {"wrong type", TYP_UINT16, 37, 23, 3},
  };
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    piximg_test::TestImage target(c.type, c.width, c.height, c.channels);
    target.FillRandom(rng);
    const std::vector<std::uint8_t> before = target.Bytes();
    EXPECT_EQ(LoadJpeg(&target.img(), &stream, 0), -1) << c.shows;
    EXPECT_EQ(target.Bytes(), before) << c.shows;
    EXPECT_EQ(LoadJpeg(&target.img(), &stream, 1), -1) << c.shows;
  }
  // A prototype read wants a record without pixels.
  piximg_test::TestImage allocated(TYP_UINT8, 37, 23, 3);
  EXPECT_EQ(ReadJpegPrototype(&allocated.img(), nullptr, &stream, 0), -1);
}

TEST(JpegReader, AllocateAndLoadHonoursItsLimits) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("rgb.jpg"));
  Decoded exact, narrow, low;
  DecodeBytes(bytes, exact, 37, 23);
  EXPECT_EQ(exact.result, 0);
  DecodeBytes(bytes, narrow, 36, 0);
  EXPECT_EQ(narrow.result, -1);
  EXPECT_EQ(narrow.image->width, 37);  // the header stays filled
  EXPECT_EQ(narrow.image->p_zero_line, nullptr);
  DecodeBytes(bytes, low, 0, 22);
  EXPECT_EQ(low.result, -1);
}

}  // namespace
