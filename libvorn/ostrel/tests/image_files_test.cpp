// Ostrel::Image to and from files. Inputs are written by hand in the
// Netpbm formats, whose bytes are plain; colour becomes grey by the
// luminance weights 77, 150, 29 (/ 256) that stb_image documents.

#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "libvorn/ostrel/image.h"
#include "testing/temp_dir.h"

namespace {

using Ostrel::Image;
using Ostrel::PixelFormat;

class ImageFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& header, const std::vector<uint8_t>& pixels) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  }

  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  qz_testing::TempDir temp_;
  const std::filesystem::path dir_ = temp_.path();
};

std::vector<uint8_t> Bytes(const Image& image) { return std::vector<uint8_t>(image.data(), image.data() + image.size()); }

TEST_F(ImageFiles, GreyFileLoadsAsBayerGB8) {
  const std::vector<uint8_t> pixels = {0, 10, 20, 30, 40, 50};
  Write("grey.pgm", "P5\n3 2\n255\n", pixels);
  Image image;
  image.load(Path("grey.pgm"));
  EXPECT_EQ(image.format(), PixelFormat::BayerGB8);
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.height(), 2);
  EXPECT_EQ(Bytes(image), pixels);
}

TEST_F(ImageFiles, ColourFileLoadsAsItsGreyValues) {
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 30};
  Write("colour.ppm", "P6\n2 2\n255\n", rgb);
  Image image;
  image.load(Path("colour.ppm"));
  EXPECT_EQ(image.format(), PixelFormat::BayerGB8);
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < rgb.size(); i += 3)
    expected.push_back(static_cast<uint8_t>((rgb[i] * 77 + rgb[i + 1] * 150 + rgb[i + 2] * 29) >> 8));
  EXPECT_EQ(Bytes(image), expected);
}

TEST_F(ImageFiles, Load16PairsBytesIntoSamples) {
  std::vector<uint8_t> pixels(200 * 100);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  Write("pairs.pgm", "P5\n200 100\n255\n", pixels);
  Image image;
  image.load16(Path("pairs.pgm"));
  EXPECT_EQ(image.format(), PixelFormat::Gray16);
  EXPECT_EQ(image.width(), 100);
  EXPECT_EQ(image.height(), 100);
  const uint8_t* p = image.data();
  EXPECT_EQ(p[2 * 150] | p[2 * 150 + 1] << 8, pixels[300] | pixels[301] << 8);
}

TEST_F(ImageFiles, UnreadableFilesThrowWithThePath) {
  Write("broken.png", "not an image at all", {});
  for (const std::string& name : {std::string("missing.png"), std::string("broken.png")}) {
    Image image(2, 2, PixelFormat::Gray8);
    image.fill(4);
    try {
      image.load(Path(name));
      FAIL() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Failed to load image from " + Path(name));
    }
    EXPECT_EQ(image.format(), PixelFormat::Gray8);  // unchanged
    EXPECT_EQ(image.data()[0], 4);
  }
}

TEST_F(ImageFiles, SaveWritesBmpThatReadsBack) {
  Image image(5, 3, PixelFormat::Gray8);
  for (size_t i = 0; i < image.size(); ++i) image.data()[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(image.save(Path("frame")), 1);
  const std::vector<uint8_t> file = Read("frame.bmp");
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  Image back;
  back.load(Path("frame.bmp"));
  EXPECT_EQ(Bytes(back), Bytes(image));
}

TEST_F(ImageFiles, JpegBytesAreWrittenUnchanged) {
  std::vector<uint8_t> bytes = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  Image jpeg(640, 480, PixelFormat::JPEG, bytes.data(), nullptr, bytes.size());
  EXPECT_EQ(jpeg.save(Path("photo")), 1);
  EXPECT_EQ(Read("photo.jpg"), bytes);
}

TEST_F(ImageFiles, Save16WritesThePngOfTheHighBytes) {
  Image map(4, 2, PixelFormat::Gray16);
  for (size_t i = 0; i < 8; ++i) {
    map.data()[2 * i] = 0xAB;
    map.data()[2 * i + 1] = static_cast<uint8_t>(i * 30);
  }
  EXPECT_EQ(map.save16(Path("map.png")), 1);
  const std::vector<uint8_t> file = Read("map.png");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1, file.begin() + 4), (std::vector<uint8_t>{'P', 'N', 'G'}));
  Image back;
  back.load(Path("map.png"));
  EXPECT_EQ(Bytes(back), (std::vector<uint8_t>{0, 30, 60, 90, 120, 150, 180, 210}));
  // Only Gray16 images are written this way.
  EXPECT_EQ(Image(4, 2, PixelFormat::Gray8).save16(Path("other.png")), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.png"));
}

TEST_F(ImageFiles, ImagesWithoutPixelsWriteNothing) {
  EXPECT_EQ(Image().save(Path("empty")), 1);
  std::vector<uint8_t> few(4);
  EXPECT_EQ(Image(8, 8, PixelFormat::RGB8, few.data(), nullptr, few.size()).save(Path("short")), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
