// EEPROM: the image format of dump and upload, region lookups, factory
// settings, identity fields, access levels, the in-memory EEPROM classes
// and CRC-32.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "libvorn/eeprom.h"
#include "libvorn/eeprom_access.h"
#include "libvorn/settings.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

using EepromTest = VornTest;
constexpr int32_t kId = 0x1234;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// An image written by hand from the format: magic, big-endian mask, twelve
// zeros, then start/length/data per set bit.
std::vector<uint8_t> Image(uint16_t mask, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& regions) {
  std::vector<uint8_t> image = {0x19, 0x2A, static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
  image.resize(16, 0);
  for (const auto& [start, data] : regions) {
    image.push_back(static_cast<uint8_t>(start >> 8));
    image.push_back(static_cast<uint8_t>(start));
    image.push_back(static_cast<uint8_t>(data.size() >> 8));
    image.push_back(static_cast<uint8_t>(data.size()));
    image.insert(image.end(), data.begin(), data.end());
  }
  return image;
}

TEST_F(EepromTest, DumpNeedsTheServiceLevelAndARoomyBuffer) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(DumpEEPROM(kId, 3, nullptr, 0), -1);
  EXPECT_EQ(SetAccessKey(settings_.service_code), 0);
  camera->ClearCommands();
  EXPECT_EQ(DumpEEPROM(kId, 3, nullptr, 0), 1560);
  EXPECT_EQ(DumpEEPROM(kId, 1, nullptr, 0), 788);
  EXPECT_TRUE(camera->Commands().empty());
  std::vector<uint8_t> out(1559, 0xA5);
  EXPECT_EQ(DumpEEPROM(kId, 3, out.data(), out.size()), -3);
  EXPECT_EQ(out, std::vector<uint8_t>(1559, 0xA5));
  std::vector<uint8_t> header(16, 0xA5);
  EXPECT_EQ(DumpEEPROM(kId, 0, header.data(), 16), 16);
  EXPECT_EQ(header, Image(0, {}));
}

TEST_F(EepromTest, DumpMatchesTheFormatAndUploadRestoresIt) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  const std::vector<uint8_t> settings = Pattern(768, 1), factory = Pattern(768, 100);
  camera->SetEepromBytes(0x100, settings);
  camera->SetEepromBytes(0x800, factory);
  ASSERT_EQ(SetAccessKey(settings_.factory_code), 0);
  std::vector<uint8_t> dump(1560);
  ASSERT_EQ(DumpEEPROM(kId, 3 | 0x80, dump.data(), dump.size()), 1560);
  EXPECT_EQ(dump, Image(3, {{0x100, settings}, {0x800, factory}}));

  camera->EraseEeprom();
  EXPECT_EQ(UploadEEPROM(kId, 0xFFFF, dump.data(), dump.size()), 0);
  EXPECT_EQ(camera->EepromBytes(0x100, 768), settings);
  EXPECT_EQ(camera->EepromBytes(0x800, 768), factory);

  // Only the regions asked for are written.
  camera->EraseEeprom();
  EXPECT_EQ(UploadEEPROM(kId, 2, dump.data(), dump.size()), 0);
  EXPECT_EQ(camera->EepromBytes(0x100, 768), std::vector<uint8_t>(768, 0xFF));
  EXPECT_EQ(camera->EepromBytes(0x800, 768), factory);
}

TEST_F(EepromTest, UploadRefusesBadImages) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  const std::vector<uint8_t> good = Image(3, {{0x100, Pattern(10, 1)}, {0x800, Pattern(20, 2)}});
  std::vector<uint8_t> wrong_magic = good;
  wrong_magic[0] = 0x2A;
  EXPECT_EQ(UploadEEPROM(kId, 3, wrong_magic.data(), wrong_magic.size()), -12);
  EXPECT_EQ(UploadEEPROM(kId, 3, good.data(), 1), -3);
  EXPECT_EQ(UploadEEPROM(kId, 3, good.data(), 15), -3);
  EXPECT_EQ(UploadEEPROM(kId, 3, nullptr, 100), -3);
  camera->EraseEeprom();
  // The second region's length runs past the end: the first is written.
  EXPECT_EQ(UploadEEPROM(kId, 3, good.data(), good.size() - 1), -3);
  EXPECT_EQ(camera->EepromBytes(0x100, 10), Pattern(10, 1));
  EXPECT_EQ(camera->EepromBytes(0x800, 1), std::vector<uint8_t>{0xFF});
  // A mask bit without its entry head.
  const std::vector<uint8_t> headless = Image(5, {{0x100, Pattern(4, 1)}});
  EXPECT_EQ(UploadEEPROM(kId, 5, headless.data(), headless.size()), -3);
  // A page the camera refuses: its code, negated.
  camera->Refuse(0xE5);
  EXPECT_EQ(UploadEEPROM(kId, 1, good.data(), good.size()), -12);
}

TEST(EepromRegions, GetRegionAndCompareRegions) {
  const std::vector<uint8_t> same = Image(3, {{0x100, Pattern(768, 9)}, {0x800, Pattern(768, 9)}});
  EXPECT_EQ(CompareRegions(1, 2, same.data(), same.size()), 0);
  std::vector<uint8_t> differ = same;
  differ.back() ^= 1;
  EXPECT_EQ(CompareRegions(1, 2, differ.data(), differ.size()), 65535);
  EXPECT_EQ(CompareRegions(3, 1, same.data(), same.size()), -1);
  EXPECT_EQ(CompareRegions(1, 4, same.data(), same.size()), -1);
  const std::vector<uint8_t> lengths = Image(3, {{0x100, Pattern(10, 9)}, {0x800, Pattern(11, 9)}});
  EXPECT_EQ(CompareRegions(1, 2, lengths.data(), lengths.size()), -1);
  EXPECT_EQ(CompareRegions(1, 2, same.data(), same.size() - 1), -1);

  vorn::EEPROM_REG_DESC desc;
  ASSERT_EQ(vorn::GetRegion(&desc, 2, same.data(), same.size()), 0);
  EXPECT_EQ(desc.start, 0x800);
  EXPECT_EQ(desc.length, 768);
  EXPECT_EQ(desc.data, same.data() + 16 + 772 + 4);
  EXPECT_EQ(vorn::GetRegion(&desc, 0, same.data(), same.size()), -1);
  EXPECT_EQ(vorn::GetRegion(nullptr, 1, same.data(), same.size()), -1);
  // A region that is not the last one but ends the image.
  const std::vector<uint8_t> cut = Image(3, {{0x100, Pattern(8, 1)}});
  EXPECT_EQ(vorn::GetRegion(&desc, 2, cut.data(), cut.size()), -1);
}

TEST_F(EepromTest, FactorySettingsCopyBothWays) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->SetEepromBytes(0x800, Pattern(768, 3));
  camera->ClearCommands();
  EXPECT_EQ(LoadFactorySettings(kId), 0);
  EXPECT_EQ(camera->EepromBytes(0x100, 768), Pattern(768, 3));
  EXPECT_EQ(camera->CommandsWithCode(0xE4).size(), 14u);
  camera->SetEepromBytes(0x100, Pattern(768, 50));
  EXPECT_EQ(SaveFactorySettings(kId), 1);
  EXPECT_EQ(camera->EepromBytes(0x800, 768), Pattern(768, 3));
  ASSERT_EQ(SetAccessKey(settings_.factory_code), 0);
  EXPECT_EQ(SaveFactorySettings(kId), 0);
  EXPECT_EQ(camera->EepromBytes(0x800, 768), Pattern(768, 50));
}

TEST_F(EepromTest, AccessKeys) {
  OpenOne();
  EXPECT_EQ(SetAccessKey(settings_.service_code), 0);
  EXPECT_EQ(SetAccessKey(12345), 1);
  std::vector<uint8_t> out(1560);
  EXPECT_EQ(DumpEEPROM(kId, 3, out.data(), out.size()), 1560);  // the level stayed
  EXPECT_EQ(SetUsbProduct(kId, "X"), 1);                           // service is not factory
  EXPECT_EQ(SetAccessKey(0), 0);
  EXPECT_EQ(DumpEEPROM(kId, 3, out.data(), out.size()), -1);
  // The codes are settings of the installation.
  settings_.factory_code = 11111;
  vorn::SetSettings(settings_);
  EXPECT_EQ(SetAccessKey(90573), 1);
  EXPECT_EQ(SetAccessKey(11111), 0);
  EXPECT_EQ(SetUsbProduct(kId, "X"), 0);
}

TEST_F(EepromTest, TextFieldsTrimmedAndPadded) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->SetEepromBytes(0x300, {'A', 'B', 'C', 'D', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
  char buf[64];
  EXPECT_EQ(GetUsbSerialNumber(kId, nullptr, 0), 5);
  EXPECT_EQ(GetUsbSerialNumber(kId, buf, 4), -3);
  EXPECT_EQ(GetUsbSerialNumber(kId, buf, 5), 0);
  EXPECT_STREQ(buf, "ABCD");
  EXPECT_EQ(GetUsbProduct(kId, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "KESTRA");
  EXPECT_EQ(SetUsbProduct(kId, "QZ"), 1);
  ASSERT_EQ(SetAccessKey(settings_.factory_code), 0);
  EXPECT_EQ(SetUsbProduct(kId, "QZ"), 0);
  EXPECT_EQ(camera->EepromBytes(0x310, 8), (std::vector<uint8_t>{'Q', 'Z', ' ', ' ', ' ', ' ', ' ', ' '}));
  EXPECT_EQ(SetUsbSerialNumber(kId, "12345678901XYZ"), 0);
  EXPECT_EQ(GetUsbSerialNumber(kId, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "12345678901");
  EXPECT_EQ(GetUsbSerialNumber(999, buf, sizeof buf), -4);
}

TEST_F(EepromTest, ElevenCharacterSerialIsReadAtOpen) {
  SimOptions options;
  options.serial = "ABCDEFGHIJK";
  OpenOne(options);
  std::shared_ptr<vorn::Camera> camera = vorn::FindCamera(kId);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->USBSerial(), L"ABCDEFGHIJK");
}

TEST_F(EepromTest, DeviceIdChangeRestartsTheThreadAndSurvivesAReopen) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(SetDeviceID(kId, 0), 101);
  EXPECT_EQ(SetDeviceID(kId, 65536), 101);
  EXPECT_EQ(SetDeviceID(kId, -5), 101);
  std::vector<uint8_t> frame(FrameBytes(kId));
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 0);  // still streaming
  EXPECT_EQ(SetDeviceID(kId, 0xBEEF), 0);
  EXPECT_EQ(camera->EepromBytes(0x10D, 2), (std::vector<uint8_t>{0xEF, 0xBE}));
  EXPECT_EQ(ItfCaptureFrame(kId, frame.data(), 0), 4);
  EXPECT_EQ(ItfCaptureFrame(0xBEEF, frame.data(), 0), 0);
  int32_t id = 0;
  EXPECT_EQ(GetDeviceID(0xBEEF, &id), 0);
  EXPECT_EQ(id, 0xBEEF);
  ASSERT_EQ(CloseAllCameras(), 0);
  ASSERT_EQ(OpenAllCameras(), 0);
  EXPECT_EQ(SetCurrentCamera(0xBEEF), 0);
}

TEST_F(EepromTest, DeviceVersion) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  EXPECT_EQ(SetDeviceVer(kId, 0x0A0B), 0);
  EXPECT_EQ(camera->EepromBytes(0x10B, 2), (std::vector<uint8_t>{0x0B, 0x0A}));
  uint16_t version = 0;
  EXPECT_EQ(GetDeviceVer(kId, &version), 0);
  EXPECT_EQ(version, 0x0A0B);
}

TEST(EepromClasses, InMemoryImageBounds) {
  Ostrel::MemBuf image(16);
  for (size_t i = 0; i < 16; ++i) image.data()[i] = static_cast<uint8_t>(i);
  Ostrel::EepromBase eeprom(image);
  EXPECT_EQ(eeprom.GetSize(), 16u);
  Ostrel::MemBuf part = eeprom.Read(4, 12);
  EXPECT_EQ(part.size(), 12u);
  EXPECT_EQ(part.data()[0], 4);
  EXPECT_NE(part.data(), image.data());
  try {
    eeprom.Read(5, 12);
    FAIL() << "read past the end";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "EEPROM error: attempt to read out of bounds");
  }
  const uint8_t bytes[2] = {0xAA, 0xBB};
  eeprom.Write(14, bytes, 2);
  EXPECT_EQ(image.data()[15], 0xBB);
  try {
    eeprom.Write(static_cast<size_t>(-1), bytes, 2);
    FAIL() << "write past the end";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "EEPROM error: attempt to write out of bounds");
  }
  Ostrel::MemBuf copy = image;
  EXPECT_EQ(copy.data(), image.data());
}

TEST_F(EepromTest, CameraEepromReadsIntoItsCache) {
  std::shared_ptr<SimCamera> camera = OpenOne();
  camera->SetEepromBytes(0xB00, Pattern(100, 5));
  Ostrel::MemBuf cache(262144);
  std::memset(cache.data(), 0xFF, cache.size());
  CX3Eeprom eeprom(kId, cache);
  Ostrel::MemBuf read = eeprom.Read(0xB00, 100);
  EXPECT_EQ(read.data(), cache.data());
  EXPECT_EQ(std::vector<uint8_t>(read.data(), read.data() + 100), Pattern(100, 5));
  const std::vector<uint8_t> data = Pattern(130, 9);
  eeprom.Write(0xC00, data.data(), data.size());
  EXPECT_EQ(camera->EepromBytes(0xC00, 130), data);
  EXPECT_THROW(eeprom.Read(0, 262145), std::overflow_error);
}

TEST(Crc32, StandardVectorAndContinuation) {
  const char* text = "123456789";
  EXPECT_EQ(Ostrel::crc32(0, text, 9), 0xCBF43926u);
  EXPECT_EQ(Ostrel::crc32(Ostrel::crc32(0, text, 4), text + 4, 5), 0xCBF43926u);
  EXPECT_EQ(Ostrel::crc32(0, text, 0), 0u);
  EXPECT_EQ(Ostrel::crc32(0x1234, text, 0), 0x1234u);
}

}  // namespace
}  // namespace vorn_test
