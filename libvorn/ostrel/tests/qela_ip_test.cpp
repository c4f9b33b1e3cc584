// The QELA image processor: accumulation, compensation, map creation and
// the mean rule.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "libvorn/ostrel/qela_ip.h"

namespace {

using Ostrel::Image;
using Ostrel::PixelFormat;
using Ostrel::QELA::IP;

Image Frame(std::vector<uint8_t> bytes, size_t w, size_t h, PixelFormat format = PixelFormat::Gray8) {
  Image image(w, h, format);
  image.copyFrom(bytes.data());
  return image;
}

Image Map(std::vector<uint16_t> samples, size_t w, size_t h) {
  Image image(w, h, PixelFormat::Gray16);
  for (size_t i = 0; i < samples.size(); ++i) {
    image.data()[2 * i] = static_cast<uint8_t>(samples[i]);
    image.data()[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
  }
  return image;
}

std::vector<uint16_t> Samples(const Image& map) {
  std::vector<uint16_t> out(size_t{map.width()} * map.height());
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(map.data()[2 * i] | map.data()[2 * i + 1] << 8);
  return out;
}

std::vector<uint8_t> Bytes(const Image& image) { return std::vector<uint8_t>(image.data(), image.data() + image.size()); }

// Runs with KR_QELA_HORIZONTAL_BLUR set (or unset for null) and restores it.
class BlurSetting {
 public:
  explicit BlurSetting(const char* value) {
    if (const char* old = std::getenv(kName)) saved_ = old, had_ = true;
    if (value) ::setenv(kName, value, 1);
    else ::unsetenv(kName);
  }
  ~BlurSetting() {
    if (had_) ::setenv(kName, saved_.c_str(), 1);
    else ::unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "KR_QELA_HORIZONTAL_BLUR";
  std::string saved_;
  bool had_ = false;
};

TEST(QelaIp, NextKeepsTheDarkestBytes) {
  IP ip;
  ip.setMap(Map({256, 256, 256, 256}, 2, 2));
  ip.setBlackLevel(0);
  ip.setRef(256);
  Image first = Frame({10, 20, 30, 40}, 2, 2);
  ip.start();
  ip.next(first);
  first.fill(0);  // a copy was taken
  ip.next(Frame({15, 5, 30, 50}, 2, 2));
  Image out;
  ip.finish(out);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{10, 5, 30, 40}));
  ip.start();
  ip.next(Frame({99, 99, 99, 99}, 2, 2));
  ip.finish(out);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{99, 99, 99, 99}));
}

TEST(QelaIp, NextRefusesAnotherSizeOrFormat) {
  IP ip;
  ip.start();
  ip.next(Frame({1, 2, 3, 4}, 2, 2));
  EXPECT_THROW(ip.next(Frame({1, 2, 3, 4, 5, 6}, 3, 2)), std::invalid_argument);
  EXPECT_THROW(ip.next(Frame({1, 2, 3, 4}, 2, 2, PixelFormat::BayerRG8)), std::invalid_argument);
  std::vector<uint8_t> few(2);
  EXPECT_THROW(ip.next(Image(2, 2, PixelFormat::Gray8, few.data(), nullptr, few.size())), std::invalid_argument);
}

TEST(QelaIp, CompensationDividesBySampleAndScalesByRef) {
  struct Case {
    uint8_t sample, black;
    uint16_t map, ref;
    uint8_t expected;
    const char* shows;
  };
  const Case cases[] = {
      {2, 2, 9999, 20000, 2, "at the black level: the black level"},
      {1, 2, 9999, 20000, 2, "below the black level: the black level"},
      {102, 2, 25600, 20000, 80, "2 + 100 x 20000 / 25600"},
      {255, 2, 1, 30000, 255, "saturates, no wrap"},
      {50, 2, 0, 2, 98, "a map sample of 0 counts as 1"},
  };
  for (const Case& c : cases) {
    IP ip;
    ip.setBlackLevel(c.black);
    ip.setMap(Map({c.map}, 1, 1));
    ip.setRef(c.ref);
    ip.start();
    ip.next(Frame({c.sample}, 1, 1, PixelFormat::BayerBG8));
    Image out;
    ip.finish(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.format(), PixelFormat::BayerBG8);
    EXPECT_EQ(out.data()[0], c.expected) << c.shows;
  }
}

TEST(QelaIp, FinishResizesAMapOfAnotherSizeAndKeepsRef) {
  IP ip;
  ip.setMap(Map(std::vector<uint16_t>(16, 512), 4, 4));
  EXPECT_EQ(ip.getRef(), 512);
  ip.setRef(1024);
  ip.start();
  ip.next(Frame(std::vector<uint8_t>(6 * 5, 12), 6, 5));
  Image out(6, 5, PixelFormat::Gray8);
  uint8_t* before = out.data();
  ip.finish(out);
  EXPECT_EQ(out.data(), before);  // the right size is written in place
  EXPECT_EQ(ip.getMap().width(), 6);
  EXPECT_EQ(ip.getMap().height(), 5);
  EXPECT_EQ(ip.getRef(), 1024);
  // 2 + 10 x 1024 / 512 over the (constant) resized map.
  EXPECT_EQ(Bytes(out), std::vector<uint8_t>(30, 22));
}

TEST(QelaIp, FinishWithoutAMapIsRefused) {
  IP ip;
  ip.start();
  ip.next(Frame({1, 2}, 2, 1));
  Image out;
  EXPECT_THROW(ip.finish(out), std::logic_error);
}

TEST(QelaIp, CreateMapTakesTheGreenCheckerboard) {
  BlurSetting unset(nullptr);
  struct Case {
    PixelFormat format;
    std::vector<uint16_t> expected;
  };
  // Row 0: 10 11 12 13, row 1: 20 21 22 23; black level 2.
  const std::vector<uint8_t> frame = {10, 11, 12, 13, 20, 21, 22, 23};
  const Case cases[] = {
      {PixelFormat::BayerRG8, {9 * 256, 9 * 256, 11 * 256, 11 * 256, 18 * 256, 18 * 256, 20 * 256, 20 * 256}},
      {PixelFormat::BayerBG8, {9 * 256, 9 * 256, 11 * 256, 11 * 256, 18 * 256, 18 * 256, 20 * 256, 20 * 256}},
      {PixelFormat::Gray8, {8 * 256, 8 * 256, 10 * 256, 10 * 256, 19 * 256, 19 * 256, 21 * 256, 21 * 256}},
      {PixelFormat::BayerGR8, {8 * 256, 8 * 256, 10 * 256, 10 * 256, 19 * 256, 19 * 256, 21 * 256, 21 * 256}},
  };
  for (const Case& c : cases) {
    IP ip;
    ip.start();
    ip.next(Frame(frame, 4, 2, c.format));
    ip.createMap();
    EXPECT_EQ(ip.getMap().format(), PixelFormat::Gray16);
    EXPECT_EQ(Samples(ip.getMap()), c.expected) << Ostrel::GetPixelFormatName(c.format);
  }
}

TEST(QelaIp, CreateMapLevelsAndReference) {
  BlurSetting zero("0");
  IP ip;
  ip.start();
  ip.next(Frame({2, 0, 3, 0, 0, 1, 0, 4}, 4, 2));  // Gray8: columns 0, 2 then 1, 3
  ip.createMap();
  // At or below the black level: 1; one above: 256.
  EXPECT_EQ(Samples(ip.getMap()), (std::vector<uint16_t>{1, 1, 256, 256, 1, 1, 512, 512}));
  EXPECT_EQ(ip.getRef(), (1 + 1 + 256 + 256 + 1 + 1 + 512 + 512) / 8);
  // An odd width: the last column keeps its own sample.
  ip.start();
  ip.next(Frame({3, 9, 7}, 3, 1));
  ip.createMap();
  EXPECT_EQ(Samples(ip.getMap()), (std::vector<uint16_t>{256, 256, 5 * 256}));
}

TEST(QelaIp, HorizontalBlurSettingBlursRows) {
  BlurSetting one("1");
  IP ip;
  ip.start();
  ip.next(Frame({3, 0, 6, 0}, 4, 1));  // samples 3 and 6 over black level 2
  ip.createMap();
  EXPECT_EQ(Samples(ip.getMap()), (std::vector<uint16_t>{256, 512, 768, 1024}));
}

TEST(QelaIp, InvalidBlurSettingKeepsThePreviousMap) {
  IP ip;
  ip.setMap(Map({7, 7}, 2, 1));
  ip.start();
  ip.next(Frame({100, 100}, 2, 1));
  for (const char* value : {"abc", "99999999999"}) {
    BlurSetting bad(value);
    EXPECT_THROW(ip.createMap(), std::logic_error) << value;  // invalid_argument / out_of_range
    EXPECT_EQ(Samples(ip.getMap()), (std::vector<uint16_t>{7, 7}));
    EXPECT_EQ(ip.getRef(), 7);
  }
  BlurSetting bad("abc");
  try {
    ip.createMap();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "stoi");
  }
}

TEST(QelaIp, SetMapCopiesAndTakesTheMean) {
  IP ip;
  Image map = Map({1, 4}, 2, 1);
  ip.setMap(map);
  EXPECT_EQ(ip.getRef(), 2);  // 2.5 truncated
  map.fill(0);
  EXPECT_EQ(Samples(ip.getMap()), (std::vector<uint16_t>{1, 4}));
  // A copy of the processor shares the map until either replaces it.
  IP copy = ip;
  EXPECT_TRUE(copy.getMap().sharesWith(ip.getMap()));
  ip.setMap(Map({9, 9}, 2, 1));
  EXPECT_EQ(Samples(copy.getMap()), (std::vector<uint16_t>{1, 4}));
  EXPECT_EQ(copy.getRef(), 2);
}

TEST(QelaIp, MeanRuleSumsInSinglePrecision) {
  EXPECT_EQ(Ostrel::QELA::image_mean_gray16(Image()), 0);
  EXPECT_EQ(Ostrel::QELA::image_mean_gray16(Map(std::vector<uint16_t>(4096, 1000), 64, 64)), 1000);
  // Past 2^24 the float sum rounds every addition: a million samples of
  // 40000 give the rule's 40521, not the exact mean.
  const Image big = Map(std::vector<uint16_t>(1000 * 1000, 40000), 1000, 1000);
  EXPECT_EQ(Ostrel::QELA::image_mean_gray16(big), 40521);
  IP ip;
  ip.setMap(big);
  EXPECT_EQ(ip.getRef(), 40521);
}

}  // namespace
