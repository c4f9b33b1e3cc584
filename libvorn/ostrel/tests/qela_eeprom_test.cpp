// QELA records and the EEPROM block of a device, over an EEPROM image in
// memory.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "libvorn/ostrel/qela_device.h"
#include "libvorn/ostrel/qela_serializer.h"

namespace {

using Ostrel::Image;
using Ostrel::Light;
using Ostrel::PixelFormat;
using Ostrel::QELA::IP;
using Ostrel::QELA::Serializer;
using Ostrel::QELA::Type;

constexpr Type kType{2};

Image Map(size_t w, size_t h, uint16_t (*value)(size_t, size_t)) {
  Image image(w, h, PixelFormat::Gray16);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const uint16_t v = value(x, y);
      image.data()[2 * (y * w + x)] = static_cast<uint8_t>(v);
      image.data()[2 * (y * w + x) + 1] = static_cast<uint8_t>(v >> 8);
    }
  return image;
}

uint16_t Sample(const Image& image, size_t x, size_t y) {
  const uint8_t* p = image.data() + 2 * (y * image.width() + x);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

Serializer Qvr(Light light) {
  Serializer s;
  s.ipType = 1;
  s.light = light;
  s.qelaType = kType;
  s.mapWidth = 88;
  s.mapHeight = 44;
  s.bandWidth = 44;
  s.bandHeight = 88;
  s.bandTopPercent = 68;
  s.bandHeightPercent = 32;
  return s;
}

// A device of three lights, each with one processor of a 160 x 120 map.
class TestDevice final : public Ostrel::QelaEepromEnabledBase {
 public:
  explicit TestDevice(size_t block_size) : block_size_(block_size) {
    for (Light light : {Light::IR, Light::White, Light::UV}) {
      processors[light][kType].setMap(Map(160, 120, [](size_t, size_t) -> uint16_t { return 256; }));
      processors[light][kType].setBlackLevel(2);
    }
  }
  std::vector<uint32_t> GetLightPatterns(Light, Type) const override { return {0}; }
  Serializer GetSerializer(unsigned long, Light light, Type) override { return Qvr(light); }
  size_t GetEepromSettingsAddress() const override { return 0x100; }
  size_t GetEepromSettingsSize() const override { return block_size_; }
  void MarkChanged(Light light) { dirty[light][kType] = true; }

 private:
  size_t block_size_;
};

// An EEPROM image that counts its writes and flushes.
class CountingEeprom : public Ostrel::EepromBase {
 public:
  explicit CountingEeprom(size_t size) : EepromBase(Make(size)) {}
  void Write(size_t pos, const uint8_t* data, size_t len) override {
    writes.push_back({pos, len});
    EepromBase::Write(pos, data, len);
  }
  void Flush() override { ++flushes; }
  uint8_t* bytes() { return image_.data(); }

  std::vector<std::pair<size_t, size_t>> writes;
  int flushes = 0;

 private:
  static Ostrel::MemBuf Make(size_t size) {
    Ostrel::MemBuf image(size);
    std::memset(image.data(), 0xFF, size);
    return image;
  }
};

TEST(QelaRecord, BandLayoutOfA1600x1200Map) {
  IP ip;
  ip.setBlackLevel(7);
  // Rows 816 to 1199 are the band; make it stand out.
  ip.setMap(Map(1600, 1200, [](size_t, size_t y) -> uint16_t { return y >= 816 ? 30000 : 10000; }));
  const Ostrel::MemBuf record = Qvr(Light::White).save(ip);
  ASSERT_EQ(record.size(), 15505u);
  const uint8_t* p = record.data();
  EXPECT_EQ(Le16(p), 15505);
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(p[3], 2);
  EXPECT_EQ(p[4], 2);
  EXPECT_EQ(p[5], 7);  // Gray16
  EXPECT_EQ(p[6], 7);  // black level
  EXPECT_EQ(Le16(p + 7), 88);
  EXPECT_EQ(Le16(p + 9), 44);
  EXPECT_EQ(Le16(p + 11), 44);
  EXPECT_EQ(Le16(p + 13), 88);
  EXPECT_EQ(p[15], 68);
  EXPECT_EQ(p[16], 32);
  // The band holds only the strip's level; the reduced map both levels.
  const uint8_t* band = p + 17 + 7744;
  for (size_t i = 0; i < 44 * 88; ++i) ASSERT_NEAR(Le16(band + 2 * i), 30000, 1) << i;
  EXPECT_NEAR(Le16(p + 17), 10000, 1);
  EXPECT_NEAR(Le16(p + 17 + 2 * (43 * 88)), 30000, 1);

  // Loading into a processor of the map's size enlarges map and band.
  IP target;
  target.setMap(Map(1600, 1200, [](size_t, size_t) -> uint16_t { return 1; }));
  Serializer reader = Qvr(Light::White);
  reader.mapWidth = reader.mapHeight = 0;
  EXPECT_EQ(reader.load(target, p, 20000), 15505u);
  EXPECT_EQ(reader.mapWidth, 88u);
  EXPECT_EQ(reader.mapHeight, 44u);
  EXPECT_EQ(target.getBlackLevel(), 7);
  const Image loaded = target.getMap();
  ASSERT_EQ(loaded.width(), 1600);
  ASSERT_EQ(loaded.height(), 1200);
  for (size_t y : {816u, 900u, 1199u}) EXPECT_NEAR(Sample(loaded, 800, y), 30000, 1) << y;
  for (size_t y : {0u, 400u, 700u}) EXPECT_NEAR(Sample(loaded, 800, y), 10000, 1) << y;
  EXPECT_EQ(target.getRef(), Ostrel::QELA::image_mean_gray16(loaded));
}

TEST(QelaRecord, MapOnlyLayoutAndUnknownLayout) {
  IP ip;
  ip.setMap(Map(20, 10, [](size_t x, size_t) -> uint16_t { return static_cast<uint16_t>(1000 + x); }));
  Serializer s = Qvr(Light::IR);
  s.ipType = 0;
  s.mapWidth = 8;
  s.mapHeight = 4;
  const Ostrel::MemBuf record = s.save(ip);
  EXPECT_EQ(record.size(), 11u + 64u);
  EXPECT_EQ(record.data()[2], 0);
  s.ipType = 2;
  try {
    s.save(ip);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unknown type of IP");
  }
}

TEST(QelaRecord, RecordsReachingPastTheBlockAreRefused) {
  IP ip;
  ip.setMap(Map(64, 32, [](size_t, size_t) -> uint16_t { return 4000; }));
  const Ostrel::MemBuf record = Qvr(Light::IR).save(ip);
  std::vector<uint8_t> erased(20000, 0xFF);
  struct Case {
    const uint8_t* bytes;
    size_t left;
    const char* shows;
  };
  const Case cases[] = {
      {erased.data(), erased.size(), "erased bytes promise 65535 x 65535 samples"},
      {record.data(), record.size() - 1, "one byte short of the band"},
      {record.data(), 17 + 100, "the map reaches past the block"},
      {record.data(), 5, "not even a header"},
  };
  for (const Case& c : cases) {
    IP target;
    target.setMap(Map(64, 32, [](size_t, size_t) -> uint16_t { return 256; }));
    target.setBlackLevel(9);
    Serializer reader = Qvr(Light::IR);
    EXPECT_THROW(reader.load(target, c.bytes, c.left), std::runtime_error) << c.shows;
    EXPECT_EQ(target.getBlackLevel(), 9) << c.shows;
    EXPECT_EQ(Sample(target.getMap(), 3, 3), 256) << c.shows;
  }
}

TEST(QelaBlock, RecordsFollowTheHeaderInLightOrder) {
  TestDevice device(65536);
  CountingEeprom eeprom(0x100 + 65536);
  for (Light light : {Light::UV, Light::IR, Light::White}) device.MarkChanged(light);
  const int64_t before = std::time(nullptr);
  ::testing::internal::CaptureStdout();
  device.WriteSettings(&eeprom);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const int64_t after = std::time(nullptr);
  ASSERT_EQ(eeprom.writes.size(), 4u);
  EXPECT_EQ(eeprom.writes[0], (std::pair<size_t, size_t>{0x100 + 22, 15505}));
  EXPECT_EQ(eeprom.writes[1], (std::pair<size_t, size_t>{0x100 + 15527, 15505}));
  EXPECT_EQ(eeprom.writes[2], (std::pair<size_t, size_t>{0x100 + 31032, 15505}));
  EXPECT_EQ(eeprom.writes[3], (std::pair<size_t, size_t>{0x100, 22}));
  EXPECT_EQ(eeprom.flushes, 1);
  const uint8_t* block = eeprom.bytes() + 0x100;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
  EXPECT_EQ(block[8], 0x01);
  EXPECT_EQ(block[9], 0xEE);
  int64_t stamp = 0;
  for (int i = 0; i < 8; ++i) stamp |= int64_t{block[14 + i]} << (8 * i);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(block[22 + 3], 1);
  EXPECT_EQ(block[15527 + 3], 2);
  EXPECT_EQ(block[31032 + 3], 3);
  char line[128];
  std::snprintf(line, sizeof line, "save light_type: 2, qela_type: 2, size: 15505, crc32: 0x%08x\n\n",
                Ostrel::crc32(0, block + 15527, 15505));
  EXPECT_NE(printed.find(line), std::string::npos) << printed;

  // Read back into a fresh device: every processor loads.
  TestDevice fresh(65536);
  ::testing::internal::CaptureStdout();
  fresh.ReadSettings(&eeprom);
  const std::string loaded = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(loaded.find("load light_type: 3, qela_type: 2, size: 15505"), std::string::npos);
  EXPECT_FALSE(fresh.IsDirty(Light::White, kType));
}

TEST(QelaBlock, OnlyChangedRecordsAreWrittenAndNothingWithoutChanges) {
  TestDevice device(65536);
  CountingEeprom eeprom(0x100 + 65536);
  device.WriteSettings(&eeprom);
  EXPECT_TRUE(eeprom.writes.empty());
  EXPECT_EQ(eeprom.flushes, 0);
  device.MarkChanged(Light::White);
  ::testing::internal::CaptureStdout();
  device.WriteSettings(&eeprom);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(eeprom.writes.size(), 2u);
  EXPECT_EQ(eeprom.writes[0].first, 0x100 + 15527u);
  EXPECT_EQ(eeprom.writes[1].first, 0x100u);
  EXPECT_FALSE(device.IsDirty(Light::White, kType));
  device.WriteSettings(&eeprom);
  EXPECT_EQ(eeprom.writes.size(), 2u);
}

TEST(QelaBlock, BlockTooSmallEvenForAnUnchangedRecord) {
  TestDevice device(22 + 2 * 15505 + 100);
  CountingEeprom eeprom(0x100 + 65536);
  device.MarkChanged(Light::IR);
  ::testing::internal::CaptureStdout();
  try {
    device.WriteSettings(&eeprom);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ip saving error: eeprom too small");
  }
  ::testing::internal::GetCapturedStdout();
  // The first record went out; the header did not.
  ASSERT_EQ(eeprom.writes.size(), 1u);
  EXPECT_EQ(eeprom.writes[0].first, 0x100 + 22u);
  EXPECT_EQ(eeprom.bytes()[0x100 + 8], 0xFF);
}

TEST(QelaBlock, HeaderChecks) {
  struct Case {
    std::vector<uint8_t> header;
    const char* message;
  };
  const Case cases[] = {
      {std::vector<uint8_t>(22, 0xFF), "LEGACY EEPROM FORMAT NOT SUPPORTED YET"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0x01}, "Wrong EEPROM magic"},
  };
  for (const Case& c : cases) {
    TestDevice device(65536);
    CountingEeprom eeprom(0x100 + 65536);
    std::memcpy(eeprom.bytes() + 0x100, c.header.data(), c.header.size());
    try {
      device.ReadSettings(&eeprom);
      FAIL() << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(Sample(device.GetQelaIp(Light::IR, kType).getMap(), 0, 0), 256);
  }
}

TEST(QelaBlock, ReadingStopsAtTheBlockEvenInALargerBuffer) {
  // Only two records fit the block; the buffer behind it (a cache) would
  // hold a third, which must not be read.
  TestDevice writer(65536);
  CountingEeprom eeprom(0x100 + 65536);
  for (Light light : {Light::IR, Light::White, Light::UV}) writer.MarkChanged(light);
  ::testing::internal::CaptureStdout();
  writer.WriteSettings(&eeprom);
  TestDevice reader(22 + 2 * 15505 + 10);
  EXPECT_THROW(reader.ReadSettings(&eeprom), std::runtime_error);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Sample(reader.GetQelaIp(Light::UV, kType).getMap(), 0, 0), 256);
}

TEST(QelaBlock, LookupsOfTheProcessorTable) {
  TestDevice device(65536);
  EXPECT_EQ(device.GetLightTypes(), (std::set<Light>{Light::IR, Light::White, Light::UV}));
  EXPECT_EQ(device.GetQelaTypes(Light::White), std::vector<Type>{kType});
  EXPECT_TRUE(device.GetQelaTypes(Light{0}).empty());
  try {
    device.GetQelaIp(Light{0}, kType);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "map::at");
  }
  EXPECT_THROW(device.GetQelaIp(Light::IR, Type{1}), std::out_of_range);
}

}  // namespace
