// JPEG 2000 reading against opj_decompress's pixels of the same files
// (make_fixtures_tiff_jp2.sh), the header walk of codestreams and JP2 boxes,
// and the codes of what the reader refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/image_file_io.h"
#include "piximgio/tests/io_test_util.h"
#include "piximgio/tests/tiff_test_util.h"

namespace {

using piximgio_test::DataPath;
using piximgio_test::ReadBytes;

struct Result {
  int code = 0;
  piximg::ImageGuard image;
  std::string log;
};

void AllocAndLoad(const std::vector<std::uint8_t>& bytes, Result& out, int page = 0, int max_w = 0) {
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  out.code = piximgio::AllocAndLoadJp2(&out.image.get(), &stream, page, max_w, 0);
  out.log = stream.GetErrorText();
}

int Prototype(const std::vector<std::uint8_t>& bytes, PixImg& img, ImageFileInfo* info, int page = 0) {
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  return piximgio::ReadJp2Prototype(&img, info, &stream, page);
}

int Load(const std::vector<std::uint8_t>& bytes, PixImg& img, int page = 0) {
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  return piximgio::LoadJp2(&img, &stream, page);
}

struct Fixture {
  const char* file;
  const char* expected;
  int type;
};

const Fixture kFixtures[] = {
    {"jp2_rgb8.jp2", "jp2_rgb8.expected.ppm", TYP_UINT8},
    {"j2k_gray8.j2k", "j2k_gray8.expected.pgm", TYP_UINT8},
    {"j2k_gray16.j2k", "j2k_gray16.expected.pgm", TYP_UINT16},
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file; }

class Jp2Fixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(Jp2Fixture, DecodesAsOpjDecompressDoes) {
  const Fixture& f = GetParam();
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath(f.file));
  const piximgio_test::Picture expected = piximgio_test::ReadAnyPnm(DataPath(f.expected));

  PixImg proto{};
  ImageFileInfo info{};
  info.x_dpi = 5;
  info.focal_length_den = 3;
  ASSERT_EQ(Prototype(bytes, proto, &info), 0);
  EXPECT_EQ(proto.width, expected.width);
  EXPECT_EQ(proto.height, expected.height);
  EXPECT_EQ(proto.channels, expected.channels);
  EXPECT_EQ(proto.scalar_type, f.type);
  EXPECT_EQ(info.format, 6);
  EXPECT_EQ(info.x_dpi, 0.0f);
  EXPECT_EQ(info.compression, 0);
  EXPECT_EQ(info.focal_length_den, 3u);

  Result r;
  AllocAndLoad(bytes, r);
  ASSERT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(piximgio_test::SamePicture(expected, piximgio_test::PictureOf(r.image.get())));

  // Through the front, detected by content, into the prototype's allocation.
  piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
  piximg::ImageGuard front;
  ASSERT_EQ(piximgio::ReadStreamPrototype(&front.get(), &stream, nullptr, 0), 0);
  ASSERT_EQ(piximg::AllocImage(front.get(), 16), 0);
  ASSERT_EQ(piximgio::LoadStream(&front.get(), &stream, 0), 0);
  EXPECT_TRUE(piximgio_test::SamePicture(expected, piximgio_test::PictureOf(front.get())));
}

INSTANTIATE_TEST_SUITE_P(Files, Jp2Fixture, ::testing::ValuesIn(kFixtures));

TEST(Jp2Reader, SignedSixteenBitCodestream) {
  const std::vector<std::uint8_t> source = ReadBytes(DataPath("src_int16.raw"));
  Result r;
  AllocAndLoad(ReadBytes(DataPath("j2k_int16.j2k")), r);
  ASSERT_EQ(r.code, 0) << r.log;
  ASSERT_EQ(r.image->scalar_type, TYP_INT16);
  ASSERT_EQ(r.image->width, 16);
  ASSERT_EQ(r.image->height, 8);
  // Lossless coding: the samples are the big-endian source's.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::size_t at = (std::size_t(y) * 16 + x) * 2;
      const auto want = static_cast<std::int16_t>((source[at] << 8) | source[at + 1]);
      ASSERT_EQ(reinterpret_cast<const std::int16_t*>(RowPtr(r.image.get(), y))[x], want) << x << "," << y;
    }
}

TEST(Jp2Reader, PagesBeyondTheFirstAreRefused) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("jp2_rgb8.jp2"));
  PixImg proto{};
  EXPECT_EQ(Prototype(bytes, proto, nullptr, 1), -1);
  Result r;
  AllocAndLoad(bytes, r, 1);
  EXPECT_EQ(r.code, -1);
  piximg_test::TestImage img(TYP_UINT8, 37, 23, 3);
  EXPECT_EQ(Load(bytes, img.img(), 1), -1);
}

TEST(Jp2Reader, RefusedLayouts) {
  PixImg proto{};
  EXPECT_EQ(Prototype(ReadBytes(DataPath("jp2_bpc255.jp2")), proto, nullptr), -8);
  for (const char* name : {"j2k_subsampled.j2k", "j2k_offset.j2k"}) {
    SCOPED_TRACE(name);
    Result r;
    AllocAndLoad(ReadBytes(DataPath(name)), r);
    EXPECT_EQ(r.code, -8);
  }
  const std::uint8_t not_jp2[12] = {0xFF, 0xD8, 0xFF, 0xE0};
  PixImg other{};
  EXPECT_EQ(Prototype(std::vector<std::uint8_t>(not_jp2, not_jp2 + 12), other, nullptr), -8);
}

TEST(Jp2Reader, BrokenBoxesAndSegmentsEndTheWalk) {
  const std::vector<std::uint8_t> jp2 = ReadBytes(DataPath("jp2_rgb8.jp2"));
  const std::size_t ihdr = std::string(jp2.begin(), jp2.end()).find("ihdr") - 4;
  // Boxes that end before any 'jp2c' box.
  std::vector<std::uint8_t> cut(jp2.begin(), jp2.begin() + std::ptrdiff_t(ihdr + 22));
  PixImg a{};
  EXPECT_EQ(Prototype(cut, a, nullptr), -3);
  // A signature and file-type box followed straight by the codestream box.
  std::vector<std::uint8_t> no_header(jp2.begin(), jp2.begin() + 32);
  const std::uint8_t jp2c[8] = {0, 0, 0, 0, 'j', 'p', '2', 'c'};
  no_header.insert(no_header.end(), jp2c, jp2c + 8);
  PixImg b{};
  EXPECT_EQ(Prototype(no_header, b, nullptr), -3);
  // A box length below 8 cannot advance.
  std::vector<std::uint8_t> stuck(jp2.begin(), jp2.begin() + 32);
  const std::uint8_t short_box[8] = {0, 0, 0, 3, 'x', 'x', 'x', 'x'};
  stuck.insert(stuck.end(), short_box, short_box + 8);
  PixImg c{};
  EXPECT_EQ(Prototype(stuck, c, nullptr), -3);
  // A marker segment length below 2 in a codestream.
  const std::uint8_t segment[] = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
  PixImg d{};
  EXPECT_EQ(Prototype(std::vector<std::uint8_t>(segment, segment + sizeof segment), d, nullptr), -3);
}

TEST(Jp2Reader, FailedDecodeThenAWorkingOne) {
  Result broken;
  AllocAndLoad(ReadBytes(DataPath("j2k_no_tiles.j2k")), broken);
  EXPECT_EQ(broken.code, -3);
  EXPECT_NE(broken.log, "");
  Result good;
  AllocAndLoad(ReadBytes(DataPath("j2k_gray8.j2k")), good);
  EXPECT_EQ(good.code, 0);
}

TEST(Jp2Reader, LimitsLeaveTheHeaderWithoutPixels) {
  Result r;
  AllocAndLoad(ReadBytes(DataPath("jp2_rgb8.jp2")), r, 0, 36);
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.image->p_zero_line, nullptr);
  EXPECT_EQ(r.image->width, 37);
  Result next;
  AllocAndLoad(ReadBytes(DataPath("jp2_rgb8.jp2")), next, 0, 37);
  EXPECT_EQ(next.code, 0);
}

TEST(Jp2Reader, AHeaderPastTheDecodeBoundAllocatesNothing) {
  // Found by the fuzzer: a 204 x 783 codestream claiming 23552 components
  // (3.7 GB of pixels) within the size limits.
  const std::uint8_t codestream[] = {
      0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCC, 0x00, 0x00, 0x03, 0x0F,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCC, 0x00, 0x00, 0x03, 0x0F,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5C, 0x00, 0x07, 0x01, 0x01, 0xFF, 0xD9};
  Result r;
  AllocAndLoad(std::vector<std::uint8_t>(codestream, codestream + sizeof codestream), r, 0, 1024);
  EXPECT_EQ(r.code, -3);
  EXPECT_EQ(r.image->p_zero_line, nullptr);
  EXPECT_EQ(r.image->channels, 23552);
  EXPECT_NE(r.log.find("more than 1 GiB"), std::string::npos) << r.log;
}

TEST(Jp2Reader, LoadComparesTheImageWithThePicture) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("jp2_rgb8.jp2"));
  struct Case {
    const char* why;
    int type, width, height, channels, code;
  };
  const Case cases[] = {
      {"channels", TYP_UINT8, 37, 23, 1, -1},
      {"too narrow", TYP_UINT8, 36, 23, 3, -1},
      {"too low", TYP_UINT8, 37, 22, 3, -1},
      {"sample type", TYP_UINT16, 37, 23, 3, -1},
      {"signedness", TYP_INT8, 37, 23, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    piximg_test::TestImage img(c.type, c.width, c.height, c.channels);
    const std::vector<std::uint8_t> before = img.Bytes();
    EXPECT_EQ(Load(bytes, img.img()), c.code);
    EXPECT_EQ(img.Bytes(), before);
  }
  // A larger image takes the picture in its top-left corner.
  const piximgio_test::Picture expected = piximgio_test::ReadAnyPnm(DataPath("jp2_rgb8.expected.ppm"));
  piximg_test::TestImage big(TYP_UINT8, 40, 25, 3);
  ASSERT_EQ(Load(bytes, big.img()), 0);
  for (int y = 0; y < 23; ++y)
    ASSERT_EQ(std::memcmp(RowPtr(big.img(), y), &expected.samples[std::size_t(y) * 37 * 3], 37 * 3), 0);
  EXPECT_EQ(RowPtr(big.img(), 23)[0], piximg_test::kCanary);
  EXPECT_TRUE(big.CanariesIntact());
}

}  // namespace
