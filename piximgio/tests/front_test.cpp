#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io_test_util.h"
#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/encode_to_stream.h"
#include "piximgio/front/format_detection.h"
#include "piximgio/front/path_forms.h"
#include "piximgio/image_file_io.h"

namespace {

using namespace piximgio;
using piximgio_test::DataPath;
using piximgio_test::ReadBytes;
using piximgio_test::TempDir;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, std::size_t size, std::uint8_t fill = 0) {
  std::vector<std::uint8_t> b(size, fill);
  std::size_t i = 0;
  for (int v : head) b[i++] = static_cast<std::uint8_t>(v);
  return b;
}

std::vector<std::uint8_t> Text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

struct DetectionCase {
  const char* shows;
  std::vector<std::uint8_t> bytes;
  int format;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, RecognisesTheContent) {
  const DetectionCase& c = GetParam();
  BinaryMemoryReadonlyStream stream(c.bytes.data(), c.bytes.size());
  int format = -99;
  ASSERT_EQ(DetectStreamFormat(&format, &stream), 0);
  EXPECT_EQ(format, c.format) << c.shows;
}

std::vector<std::uint8_t> Jp2Signature() {
  return Bytes({0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A, 0x00, 0x00, 0x00, 0x14,
                0x66, 0x74, 0x79, 0x70, 0x6A, 0x70, 0x32},
               40);
}

std::vector<std::uint8_t> LongText(std::size_t non_ascii_at) {
  std::vector<std::uint8_t> t(1500, 'a');
  for (std::size_t i = 50; i < t.size(); i += 50) t[i] = '\n';
  t[non_ascii_at] = 0xC3;
  t[non_ascii_at + 1] = 0xA9;
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Front, Detection,
    ::testing::Values(
        DetectionCase{"little-endian TIFF", Bytes({'I', 'I', 42, 0}, 23), FMT_TIFF},
        DetectionCase{"big-endian TIFF", Bytes({'M', 'M', 0, 42}, 30), FMT_TIFF},
        DetectionCase{"JPEG", Bytes({0xFF, 0xD8, 0xFF, 0xE0}, 23), FMT_JPEG},
        DetectionCase{"JP2 file", Jp2Signature(), FMT_JPEG2000},
        DetectionCase{"JPEG 2000 codestream", Bytes({0xFF, 0x4F, 0xFF, 0x51}, 23), FMT_JPEG2000},
        DetectionCase{"PNG", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 23), FMT_PNG},
        DetectionCase{"WebP", Bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}, 23), FMT_WEBP},
        DetectionCase{"a 20-byte file is too short for any signature", Bytes({0xFF, 0xD8}, 20), FMT_UNKNOWN},
        DetectionCase{"a short printable file is a page list", Text("a.tif\n"), FMT_LST},
        DetectionCase{"a list whose first line begins II is taken for TIFF",
                      Text("IIa/very/long/name/of/a/file.tif\n"), FMT_TIFF},
        DetectionCase{"a list with a byte-order mark", Text("\xEF\xBB\xBFpage.png\r\n"), FMT_LST},
        DetectionCase{"non-ASCII in the first 1024 bytes is no list", LongText(700), FMT_UNKNOWN},
        DetectionCase{"non-ASCII after byte 1024 does not matter", LongText(1200), FMT_LST},
        DetectionCase{"binary garbage", Bytes({1, 2, 3, 0, 0xFE}, 64), FMT_UNKNOWN},
        DetectionCase{"an empty stream", {}, FMT_UNKNOWN}));

// A stream that cannot rewind, like a pipe.
class UnseekableStream : public BinaryMemoryReadonlyStream {
 public:
  using BinaryMemoryReadonlyStream::BinaryMemoryReadonlyStream;
  std::int64_t Seek(std::int64_t, int) override { return -1; }
};

TEST(Front, StreamThatCannotRewindIsRefused) {
  const std::vector<std::uint8_t> jpeg = ReadBytes(DataPath("rgb.jpg"));
  UnseekableStream stream(jpeg.data(), jpeg.size());
  int format = 1234;
  EXPECT_EQ(DetectStreamFormat(&format, &stream), -3);
  EXPECT_EQ(format, 1234);
  PixImg img{};
  EXPECT_EQ(ReadStreamPrototype(&img, &stream, nullptr, 0), -3);
  EXPECT_EQ(AllocAndLoad(&img, &stream, 0), -3);
}

TEST(Front, PipeIsRefused) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "\xFF\xD8\xFF\xE0", 4), 4);
  const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
  PixImg img{};
  EXPECT_EQ(ReadFilePrototype(&img, path.c_str(), 0), -3);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Front, UnknownContentIsReportedOnlyByThePrototypeRead) {
  const std::vector<std::uint8_t> junk = Bytes({1, 2, 3}, 100);
  BinaryMemoryReadonlyStream stream(junk.data(), junk.size());
  PixImg img{};
  EXPECT_EQ(LoadStream(&img, &stream, 0), -1);
  EXPECT_STREQ(stream.GetErrorText(), "");
  EXPECT_EQ(ReadStreamPrototype(&img, &stream, nullptr, 0), -1);
  EXPECT_STREQ(stream.GetErrorText(), "unknown format");
}

TEST(Front, WebPIsRecognisedAndRefused) {
  const std::vector<std::uint8_t> webp = Bytes({'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'E', 'B', 'P'}, 64);
  BinaryMemoryReadonlyStream stream(webp.data(), webp.size());
  PixImg img{};
  EXPECT_EQ(ReadStreamPrototype(&img, &stream, nullptr, 0), -7);
  EXPECT_EQ(AllocAndLoad(&img, &stream, 0), -7);
}

TEST(Front, NullArgumentsAreRefused) {
  PixImg img{};
  const std::uint8_t b[1] = {0};
  BinaryMemoryReadonlyStream stream(b, 1);
  EXPECT_EQ(ReadFilePrototype(nullptr, DataPath("rgb.jpg").c_str(), 0), -1);
  EXPECT_EQ(ReadFilePrototype(&img, nullptr, 0), -1);
  EXPECT_EQ(LoadFile(&img, nullptr, 0), -1);
  EXPECT_EQ(SaveFile(nullptr, &img, nullptr, 0), -1);
  EXPECT_EQ(ReadStreamPrototype(&img, nullptr, nullptr, 0), -1);
  EXPECT_EQ(AllocAndLoad(nullptr, &stream, 0), -1);
  EXPECT_EQ(SaveStream(&stream, nullptr, FMT_PNG, nullptr, 0), -1);
}

TEST(Front, MissingFileGivesOpenError) {
  PixImg img{};
  EXPECT_EQ(ReadFilePrototype(&img, "data/no-such-file.png", 0), -3);
  BinaryFileStream stream("data/no-such-file.png");
  EXPECT_EQ(ReadStreamPrototype(&img, &stream, nullptr, 0), -3);
  EXPECT_EQ(std::string(stream.GetErrorText()),
            std::string("Error opening 'data/no-such-file.png' (") + std::strerror(ENOENT) + ")");
}

TEST(Front, ReadsByPathAndFillsTheInformation) {
  PixImg img{};
  ImageFileInfo info{};
  ASSERT_EQ(ReadFileInfo(&img, &info, DataPath("rgb.jpg").c_str(), 0), 0);
  EXPECT_EQ(info.format, FMT_JPEG);
  EXPECT_EQ(img.width, 37);
  EXPECT_EQ(img.height, 23);
  EXPECT_EQ(img.channels, 3);
  EXPECT_EQ(img.scalar_type, TYP_UINT8);
  EXPECT_EQ(img.p_zero_line, nullptr);
  // The engine's road: prototype, allocation with alignment 16, load.
  ASSERT_EQ(piximg::AllocImage(img, 16), 0);
  piximg::ImageGuard guard(img);
  ASSERT_EQ(LoadFile(&guard.get(), DataPath("rgb.jpg").c_str(), 0), 0);
  EXPECT_TRUE(piximgio_test::SamePicture(piximgio_test::ReadPnm(DataPath("rgb.ppm")),
                                         piximgio_test::PictureOf(guard.get())));
}

TEST(Front, MemPathsReadTheCallersBytes) {
  const std::vector<std::uint8_t> png = ReadBytes(DataPath("rgba.png"));
  char path[128];
  std::snprintf(path, sizeof path, "mem://%p.%zu", static_cast<const void*>(png.data()), png.size());
  PixImg img{};
  ImageFileInfo info{};
  ASSERT_EQ(ReadFileInfo(&img, &info, path, 0), 0);
  EXPECT_EQ(info.format, FMT_PNG);
  EXPECT_EQ(img.width, 19);
  // A trailing dot and text after it are ignored.
  std::snprintf(path, sizeof path, "mem://%p.%zu.png", static_cast<const void*>(png.data()), png.size());
  PixImg again{};
  EXPECT_EQ(ReadFilePrototype(&again, path, 0), 0);
  std::snprintf(path, sizeof path, "mem://%p", static_cast<const void*>(png.data()));
  EXPECT_EQ(ReadFilePrototype(&again, path, 0), -1);
}

TEST(Front, ParseMemUri) {
  const std::uint8_t* address = nullptr;
  std::uint64_t size = 0;
  EXPECT_EQ(ParseMemUri("mem://0x1f00.77", &address, &size), 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address), 0x1f00u);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(ParseMemUri("mem://ab.5.", &address, &size), 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address), 0xabu);
  EXPECT_EQ(ParseMemUri("mem://0x10", &address, &size), -1);
  EXPECT_EQ(ParseMemUri("mem://0x10.", &address, &size), -1);
  EXPECT_EQ(ParseMemUri("mem://.12", &address, &size), -1);
  EXPECT_EQ(ParseMemUri("mem://zz.12", &address, &size), -1);
  EXPECT_EQ(ParseMemUri("mem://0x10.99999999999999999999999", &address, &size), -1);  // overflow
  EXPECT_EQ(ParseMemUri("MEM://0x10.1", &address, &size), -1);
}

class RecordingDevice : public ImageDevice {
 public:
  int Save(const PixImg*) override { return ++saves, 11; }
  int Load(PixImg*) override { return ++loads, 12; }
  int ReadPrototype(PixImg* image, ImageFileInfo*) override {
    image->width = 5;
    return 13;
  }
  int saves = 0;
  int loads = 0;
};

TEST(Front, DevPathsReachOnlyRegisteredDevices) {
  RecordingDevice device;
  char path[64];
  std::snprintf(path, sizeof path, "dev://%p", static_cast<void*>(&device));
  PixImg img{};
  // Not registered: the text alone never makes the front call an address.
  EXPECT_EQ(ReadFilePrototype(&img, path, 0), -6);
  EXPECT_EQ(LoadFile(&img, path, 0), -6);
  EXPECT_EQ(SaveMinImage(path, &img), -6);
  RegisterImageDevice(&device);
  EXPECT_EQ(ReadFilePrototype(&img, path, 0), 13);
  EXPECT_EQ(img.width, 5);
  EXPECT_EQ(LoadFile(&img, path, 0), 12);
  EXPECT_EQ(SaveMinImage(path, &img), 11);
  UnregisterImageDevice(&device);
  EXPECT_EQ(LoadFile(&img, path, 0), -6);
  EXPECT_EQ(device.loads, 1);
  EXPECT_EQ(device.saves, 1);
  EXPECT_EQ(ReadFilePrototype(&img, "dev://0", 0), -6);
  EXPECT_EQ(ReadFilePrototype(&img, "dev://", 0), -6);
  EXPECT_EQ(DevLoad(&img, nullptr), -1);
}

TEST(Front, FormatFromExtension) {
  EXPECT_EQ(FormatFromExtension("photo.JPEG"), FMT_JPEG);
  EXPECT_EQ(FormatFromExtension("a/b.jpg"), FMT_JPEG);
  EXPECT_EQ(FormatFromExtension("scan.TiF"), FMT_TIFF);
  EXPECT_EQ(FormatFromExtension("scan.tiff"), FMT_TIFF);
  EXPECT_EQ(FormatFromExtension("x.png"), FMT_PNG);
  EXPECT_EQ(FormatFromExtension("x.webp"), FMT_WEBP);
  EXPECT_EQ(FormatFromExtension("x.lst"), FMT_LST);
  EXPECT_EQ(FormatFromExtension("x.TXT"), FMT_LST);
  EXPECT_EQ(FormatFromExtension("archive.dir/photo"), FMT_UNKNOWN);
  EXPECT_EQ(FormatFromExtension("x.jp2"), FMT_UNKNOWN);
  EXPECT_EQ(FormatFromExtension("noext"), FMT_UNKNOWN);
  EXPECT_EQ(FormatFromExtension(nullptr), FMT_UNKNOWN);
}

TEST(Front, SavingChoosesTheWriterAndRefusesFormatsWithoutOne) {
  TempDir dir;
  piximg::ImageGuard img;
  ASSERT_EQ(piximg::SetupPrototype(img.get(), 4, 3, 3, TYP_UINT8), 0);
  std::memset(img->p_zero_line, 128, static_cast<std::size_t>(img->stride) * 3);
  struct {
    const char* name;
    int info_format;  // -1: no information record
    int result;
  } cases[] = {
      {"a.webp", -1, -7},   {"a.jp2", -1, -1},        {"a.jpg", FMT_JPEG2000, -1},
      {"a.lst", -1, -1},    {"archive.dir/photo", -1, -1}, {"a.webp", FMT_WEBP, -7},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name);
    ImageFileInfo info{};
    info.format = c.info_format;
    EXPECT_EQ(SaveFile(path.c_str(), &img.get(), c.info_format >= 0 ? &info : nullptr, 0), c.result) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name << ": nothing may be written";
  }
  // The information record's format wins over the extension.
  const std::string path = dir.File("photo.bin");
  ImageFileInfo info{};
  info.format = FMT_PNG;
  ASSERT_EQ(SaveFile(path.c_str(), &img.get(), &info, 0), 0);
  PixImg read{};
  ImageFileInfo read_info{};
  ASSERT_EQ(ReadFileInfo(&read, &read_info, path.c_str(), 0), 0);
  EXPECT_EQ(read_info.format, FMT_PNG);
  // SaveMinImage takes the extension.
  const std::string jpg = dir.File("photo.JPEG");
  ASSERT_EQ(SaveMinImage(jpg.c_str(), &img.get()), 0);
  ASSERT_EQ(ReadFileInfo(&read, &read_info, jpg.c_str(), 0), 0);
  EXPECT_EQ(read_info.format, FMT_JPEG);
}

// A grey JPEG of the given size, made by the encoder under test only to carry
// a header; the limits are what is tested.
std::vector<std::uint8_t> GreyJpeg(int width, int height) {
  piximg::ImageGuard img;
  EXPECT_EQ(piximg::SetupPrototype(img.get(), width, height, 1, TYP_UINT8), 0);
  for (int y = 0; y < height; ++y) std::memset(RowPtr(img.get(), y), 77, static_cast<std::size_t>(width));
  qz::image_io::ExtensibleBufferOutputStream out;
  EXPECT_EQ(EncodeJpegToStream(&img.get(), &out), 0);
  return std::vector<std::uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

TEST(Front, DefaultLimitsAcceptTwentyFiveThousandPixels) {
  struct {
    int width, height, result;
  } cases[] = {{25000, 1, 0}, {1, 25000, 0}, {25001, 1, -1}, {1, 25001, -1}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> jpeg = GreyJpeg(c.width, c.height);
    piximgio_test::Decoded d;
    piximgio_test::DecodeBytes(jpeg, d);
    EXPECT_EQ(d.result, c.result) << c.width << "x" << c.height;
    EXPECT_EQ(d.image->width, c.width);
    EXPECT_EQ(d.image->height, c.height);
    EXPECT_EQ(d.image->p_zero_line == nullptr, c.result != 0);
  }
  // A limit of 0 or less means none.
  const std::vector<std::uint8_t> wide = GreyJpeg(25001, 1);
  piximgio_test::Decoded d;
  piximgio_test::DecodeBytes(wide, d, 0, -1);
  EXPECT_EQ(d.result, 0);
}

}  // namespace

namespace {

TEST(Front, ConcurrentReadsKeepTheirMessagesApart) {
  const std::vector<std::uint8_t> jpeg = ReadBytes(DataPath("rgb.jpg"));
  const std::vector<std::uint8_t> png = ReadBytes(DataPath("rgba.png"));
  std::vector<std::uint8_t> cut_png(png.begin(), png.end() - 30);
  std::vector<std::uint8_t> bad_jpeg = jpeg;
  for (std::size_t i = 2; i + 4 < bad_jpeg.size(); ++i) {
    if (bad_jpeg[i] == 0xFF && bad_jpeg[i + 1] == 0xC0) {
      bad_jpeg[i + 4] = 12;  // a sample precision this library does not decode
      break;
    }
  }
  const piximgio_test::Picture expected = piximgio_test::ReadPnm(DataPath("rgb.ppm"));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const int kind = (t + i) % 3;
        const std::vector<std::uint8_t>& bytes = kind == 0 ? jpeg : kind == 1 ? cut_png : bad_jpeg;
        piximgio_test::Decoded d;
        piximgio_test::DecodeBytes(bytes, d);
        const bool ok = kind == 0   ? d.result == 0 && d.log.empty() &&
                                        piximgio_test::SamePicture(expected, piximgio_test::PictureOf(d.image.get()))
                        : kind == 1 ? d.result == -5 && d.log == "`read` call failed (file corrupted?)"
                                    : d.result == -5 && d.log.find("JPEG") != std::string::npos &&
                                          d.log.find('\n') == std::string::npos;
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
