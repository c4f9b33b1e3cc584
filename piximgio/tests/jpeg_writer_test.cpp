#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "io_test_util.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace piximgio;
using piximgio_test::DataPath;
using piximgio_test::ReadBytes;
using piximgio_test::TempDir;

// An 8-bit image with smooth content (JPEG-friendly) of the given shape.
void Smooth(piximg::ImageGuard& img, int width, int height, int channels, int type = TYP_UINT8) {
  EXPECT_EQ(piximg::SetupPrototype(img.get(), width, height, channels, type), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = RowPtr(img.get(), y);
    for (int i = 0; i < RowBytes(img.get()); ++i) {
      row[i] = static_cast<std::uint8_t>(30 + i / channels + y + (i % channels) * 20);
    }
  }
}

// The JFIF segment's unit and densities, or -1s without one.
void JfifDensity(const std::vector<std::uint8_t>& f, int* unit, int* x, int* y) {
  *unit = *x = *y = -1;
  if (f.size() < 20 || f[2] != 0xFF || f[3] != 0xE0 || std::memcmp(&f[6], "JFIF", 5) != 0) return;
  *unit = f[13];
  *x = (f[14] << 8) | f[15];
  *y = (f[16] << 8) | f[17];
}

// The component count of the first frame header.
int FrameComponents(const std::vector<std::uint8_t>& f) {
  for (std::size_t i = 2; i + 9 < f.size();) {
    if (f[i] != 0xFF) return -1;
    const int marker = f[i + 1];
    const int length = (f[i + 2] << 8) | f[i + 3];
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) return f[i + 9];
    i += 2 + length;
  }
  return -1;
}

std::vector<std::uint8_t> SaveToFile(const TempDir& dir, const PixImg& img, const ImageFileInfo* info, int* result) {
  const std::string path = dir.File("out.jpg");
  std::filesystem::remove(path);
  *result = SaveFile(path.c_str(), &img, info, 0);
  return ReadBytes(path);
}

TEST(JpegWriter, QualityAndDensity) {
  TempDir dir;
  piximg::ImageGuard img;
  Smooth(img, 40, 30, 3);
  int r = 0;
  ImageFileInfo q0{};
  const std::vector<std::uint8_t> default_quality = SaveToFile(dir, img.get(), &q0, &r);
  ASSERT_EQ(r, 0);
  ImageFileInfo q90{};
  q90.quality = 90;
  EXPECT_EQ(SaveToFile(dir, img.get(), &q90, &r), default_quality);  // quality 0 means 90
  ImageFileInfo q50{};
  q50.quality = 50;
  EXPECT_LT(SaveToFile(dir, img.get(), &q50, &r).size(), default_quality.size());

  struct {
    float x_dpi, y_dpi;
    int x, y;
  } cases[] = {{299.6f, 72.4f, 300, 72},
               {std::numeric_limits<float>::quiet_NaN(), -5.0f, 0, 0},
               {1e9f, 65534.6f, 65535, 65535},
               {0.4f, std::numeric_limits<float>::infinity(), 0, 65535}};
  for (const auto& c : cases) {
    ImageFileInfo info{};
    info.x_dpi = c.x_dpi;
    info.y_dpi = c.y_dpi;
    int unit, x, y;
    JfifDensity(SaveToFile(dir, img.get(), &info, &r), &unit, &x, &y);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(x, c.x) << c.x_dpi;
    EXPECT_EQ(y, c.y) << c.y_dpi;
  }
  // Read back, the density is the resolution.
  ImageFileInfo info{};
  info.x_dpi = 299.6f;
  info.y_dpi = 299.6f;
  SaveToFile(dir, img.get(), &info, &r);
  PixImg proto{};
  ImageFileInfo back{};
  ASSERT_EQ(ReadFileInfo(&proto, &back, dir.File("out.jpg").c_str(), 0), 0);
  EXPECT_EQ(back.x_dpi, 300.0f);
  int status = 0;
  std::string out;
  if (piximgio_test::RunToolIfPresent(piximgio_test::kIdentify, "-format '%Q %x %y %U' " + dir.File("out.jpg"),
                                      status, out)) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "90 300 300 PixelsPerInch");
  }
}

TEST(JpegWriter, DecodesCloseToTheOriginal) {
  TempDir dir;
  for (int channels : {1, 3}) {
    piximg::ImageGuard img;
  Smooth(img, 64, 48, channels);
    int r = 0;
    const std::vector<std::uint8_t> file = SaveToFile(dir, img.get(), nullptr, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(FrameComponents(file), channels);
    piximgio_test::Decoded d;
    piximgio_test::DecodeBytes(file, d);
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(piximgio_test::SamePicture(piximgio_test::PictureOf(img.get()),
                                           piximgio_test::PictureOf(d.image.get()), 12));
    int status = 0;
    std::string out;
    if (piximgio_test::RunToolIfPresent(piximgio_test::kIdentify, "-format '%w %h %[channels]' " + dir.File("out.jpg"),
                                        status, out)) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out, channels == 3 ? "64 48 srgb" : "64 48 gray");
    }
  }
  // Other channel counts are stored component by component.
  piximg::ImageGuard four;
  Smooth(four, 16, 16, 4);
  int r = 0;
  EXPECT_EQ(FrameComponents(SaveToFile(dir, four.get(), nullptr, &r)), 4);
  EXPECT_EQ(r, 0);
}

TEST(JpegWriter, Refusals) {
  TempDir dir;
  const std::string path = dir.File("x.jpg");
  piximg::ImageGuard img;
  Smooth(img, 8, 8, 3);
  piximg::ImageGuard wide;
  Smooth(wide, 8, 8, 3, TYP_UINT16);
  PixImg empty{};
  BinaryFileStream stream(path.c_str());
  EXPECT_EQ(SaveJpeg(&stream, &empty, nullptr, 0), -1);
  EXPECT_EQ(SaveJpeg(&stream, &img.get(), nullptr, 1), -1);
  EXPECT_EQ(SaveJpeg(&stream, &wide.get(), nullptr, 0), -8);
  EXPECT_FALSE(std::filesystem::exists(path));
  BinaryFileStream directory(dir.path().c_str());
  EXPECT_EQ(SaveJpeg(&directory, &img.get(), nullptr, 0), -3);
  EXPECT_EQ(std::string(directory.GetErrorText()),
            "Error opening '" + dir.path().string() + "' (" + std::strerror(EISDIR) + ")");
  piximg::ImageGuard many;
  Smooth(many, 8, 8, 11);
  BinaryFileStream for_many(dir.File("many.jpg").c_str());
  EXPECT_EQ(SaveJpeg(&for_many, &many.get(), nullptr, 0), -5);
  EXPECT_STRNE(for_many.GetErrorText(), "");
}

// Accepts a few bytes, then writes short, as a full disk does.
class ShortWriteStream : public BinaryMemoryReadonlyStream {
 public:
  ShortWriteStream() : BinaryMemoryReadonlyStream(nullptr, 0) {}
  int Open(int) override { return 0; }
  std::int64_t Write(const void*, std::size_t count) override { return count > 1 ? std::int64_t(count) - 1 : 0; }
};

TEST(JpegWriter, ShortWriteIsALibraryError) {
  piximg::ImageGuard img;
  Smooth(img, 300, 200, 3);
  ShortWriteStream stream;
  EXPECT_EQ(SaveJpeg(&stream, &img.get(), nullptr, 0), -5);
  EXPECT_NE(std::string(stream.GetErrorText()).find("write error"), std::string::npos) << stream.GetErrorText();
}

TEST(EncodeToStream, JpegAndPngFiles) {
  piximg::ImageGuard img;
  Smooth(img, 2, 2, 3);
  qz::image_io::ExtensibleBufferOutputStream jpeg, png;
  ASSERT_EQ(EncodeToStream(&img.get(), ENC_JPEG, &jpeg), 0);
  ASSERT_GE(jpeg.GetSize(), 4);
  EXPECT_EQ(jpeg.GetData()[0], 0xFF);
  EXPECT_EQ(jpeg.GetData()[1], 0xD8);
  EXPECT_EQ(jpeg.GetData()[jpeg.GetSize() - 2], 0xFF);
  EXPECT_EQ(jpeg.GetData()[jpeg.GetSize() - 1], 0xD9);
  ASSERT_EQ(EncodeToStream(&img.get(), ENC_PNG, &png), 0);
  EXPECT_EQ(std::memcmp(png.GetData(), "\x89PNG", 4), 0);
  for (int code : {1, 3, -1}) {
    qz::image_io::ExtensibleBufferOutputStream sink;
    EXPECT_EQ(EncodeToStream(&img.get(), static_cast<EncodeFormat>(code), &sink), -1);
    EXPECT_EQ(sink.GetSize(), 0);
    EXPECT_EQ(sink.GetData(), nullptr);
  }
}

TEST(EncodeToStream, JpegEncoderMatchesTheFileWriterWithoutInformation) {
  TempDir dir;
  piximg::ImageGuard img;
  Smooth(img, 50, 33, 3);
  int r = 0;
  const std::vector<std::uint8_t> file = SaveToFile(dir, img.get(), nullptr, &r);
  ASSERT_EQ(r, 0);
  qz::image_io::ExtensibleBufferOutputStream sink;
  ASSERT_EQ(EncodeJpegToStream(&img.get(), &sink), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(sink.GetData(), sink.GetData() + sink.GetSize()), file);
}

TEST(EncodeToStream, JpegRefusals) {
  piximg::ImageGuard wide;
  Smooth(wide, 2, 2, 3, TYP_UINT16);
  PixImg empty{};
  qz::image_io::ExtensibleBufferOutputStream sink;
  EXPECT_EQ(EncodeToStream(&wide.get(), ENC_JPEG, &sink), -2);
  EXPECT_EQ(EncodeToStream(&empty, ENC_JPEG, &sink), -2);
  EXPECT_EQ(sink.GetSize(), 0);
}

class FailingSink : public qz::image_io::OutputStreamInterface {
 public:
  explicit FailingSink(bool throws) : throws_(throws) {}
  int Write(const void*, int length) override {
    if (throws_) throw std::bad_alloc();
    written += length;
    return written > 100 ? 1 : 0;
  }
  int written = 0;

 private:
  bool throws_;
};

TEST(EncodeToStream, FailingSinkEndsTheEncoding) {
  piximg::ImageGuard img;
  Smooth(img, 200, 100, 3);
  for (bool throws : {false, true}) {
    FailingSink jpeg_sink(throws), png_sink(throws);
    EXPECT_EQ(EncodeToStream(&img.get(), ENC_JPEG, &jpeg_sink), -3) << throws;
    EXPECT_EQ(EncodeToStream(&img.get(), ENC_PNG, &png_sink), -3) << throws;
  }
}

TEST(ExtensibleBufferOutputStream, CollectsEveryWrite) {
  qz::image_io::ExtensibleBufferOutputStream sink;
  EXPECT_EQ(sink.GetData(), nullptr);
  EXPECT_EQ(sink.GetSize(), 0);
  EXPECT_EQ(sink.Write("abc", 3), 0);
  EXPECT_EQ(sink.Write("defgh", 5), 0);
  const std::uint8_t* before = sink.GetData();
  EXPECT_EQ(sink.Write("x", 0), 0);
  EXPECT_EQ(sink.GetData(), before);
  EXPECT_EQ(sink.Write("i", 1), 0);
  ASSERT_EQ(sink.GetSize(), 9);
  EXPECT_EQ(std::memcmp(sink.GetData(), "abcdefghi", 9), 0);
  EXPECT_EQ(sink.Write("x", -1), -1);
  EXPECT_EQ(sink.GetSize(), 9);
}

}  // namespace
