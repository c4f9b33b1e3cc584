// The transport layer: configuration parsing, the devices of interest, the
// ten-entry table, and the firmware chunk writer with its checksum.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "libvorn/cyusb.h"
#include "libvorn/cyusb_config.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

int Parse(const std::string& text, vorn::CyusbConfig& config) {
  FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  const int r = vorn::ParseCyusbConfig(f, L"cyusb.conf", config);
  std::fclose(f);
  return r;
}

TEST(CyusbConfig, KeysSectionAndComments) {
  vorn::CyusbConfig config;
  ASSERT_EQ(Parse("# comment\n\n  \t \nLogFile=/var/log/cam.log\nPIDFile /run/cam.pid\nNumFrToSkip 3\n"
                  "<VPD>\n# inside\n04b4\t0803 loader\n2B1D 0x0806 camera_with_a_description_longer_than_29\n</VPD>\n",
                  config),
            0);
  EXPECT_EQ(config.logfile, "/var/log/cam.log");
  EXPECT_EQ(config.pidfile, "/run/cam.pid");
  EXPECT_TRUE(config.has_numFTS);
  EXPECT_EQ(config.numFTS, 3);
  ASSERT_EQ(config.vpd.size(), 2u);
  EXPECT_EQ(config.vpd[0].vid, 0x04B4);
  EXPECT_EQ(config.vpd[0].pid, 0x0803);
  EXPECT_EQ(config.vpd[1].vid, 0x2B1D);
  EXPECT_EQ(config.vpd[1].pid, 0x0806);
  EXPECT_EQ(config.vpd[1].desc.size(), 29u);
}

TEST(CyusbConfig, OnlyCommentsMeansNoDevices) {
  vorn::CyusbConfig config;
  EXPECT_EQ(Parse("# nothing\n#\n", config), 0);
  EXPECT_TRUE(config.vpd.empty());
  EXPECT_FALSE(config.has_numFTS);
}

TEST(CyusbConfig, AtMost99Devices) {
  std::string text = "<VPD>\n";
  for (int i = 0; i < 120; ++i) text += "1234 " + std::to_string(1000 + i) + " cam\n";
  vorn::CyusbConfig config;
  EXPECT_EQ(Parse(text, config), 0);
  EXPECT_EQ(config.vpd.size(), 99u);
}

TEST(CyusbConfig, LongLinesAreCutNotSplit) {
  vorn::CyusbConfig config;
  const std::string comment = "#" + std::string(300, 'c') + "\n";
  EXPECT_EQ(Parse(comment + "NumFrToSkip 2\n", config), 0);
  EXPECT_EQ(config.numFTS, 2);
}

struct BadLine {
  const char* what;
  const char* text;
};

class CyusbConfigErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(CyusbConfigErrorTest, IsAnErrorCodeAndALogLine) {
  TempDir dir;
  vorn::LogConfig log;
  log.logMsgLevel = vorn::LOG_ERROR;
  vorn::ConfigureLog((dir.path() / "log").string(), log);
  vorn::CyusbConfig config;
  EXPECT_EQ(Parse(GetParam().text, config), vorn::kUsbErrorInvalidParam);
  EXPECT_NE(ReadText(dir.path() / "log").find("[ERROR] Error in config file(cyusb.conf): "), std::string::npos);
  log.logMsgLevel = vorn::LOG_WARN;
  vorn::ConfigureLog((dir.path() / "log").string(), log);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CyusbConfigErrorTest,
    ::testing::Values(BadLine{"unknown_key", "Foo 1\n"}, BadLine{"key_without_value", "NumFrToSkip\n"},
                      BadLine{"frames_not_a_number", "NumFrToSkip three\n"},
                      BadLine{"frames_too_many", "NumFrToSkip 256\n"},
                      BadLine{"vendor_not_hex", "<VPD>\nxyz 0803 cam\n"},
                      BadLine{"product_too_large", "<VPD>\n04b4 10000 cam\n"},
                      BadLine{"entry_without_description", "<VPD>\n04b4 0803\n"}),
    [](const auto& info) { return std::string(info.param.what); });

using CyusbTest = VornTest;

TEST_F(CyusbTest, WithoutAConfigurationTheSixCameraProductsAreOfInterest) {
  for (uint16_t pid : {0x0802, 0x0803, 0x0805, 0x0806, 0x0807, 0x0808, 0x0809}) {
    SimOptions options;
    options.pid = pid;
    bus_->Add(options);
  }
  SimOptions foreign;
  foreign.loader_vendor = 0x1111;
  bus_->Add(foreign);
  EXPECT_EQ(vorn::cyusb_open(L"/nonexistent/cyusb.conf"), 6);
  vorn::cyusb_close();
  vorn::cyusb_close();  // a second close releases nothing more
  EXPECT_EQ(bus_->Inits(), 1);
  EXPECT_EQ(bus_->LiveContexts(), 0);
  EXPECT_EQ(bus_->OpenDevices(), 0);
  EXPECT_EQ(vorn::numFTS.load(), 1);
}

TEST_F(CyusbTest, TenDevicesAtMost) {
  for (int i = 0; i < 12; ++i) bus_->Add();
  EXPECT_EQ(vorn::cyusb_open(L"/nonexistent/cyusb.conf"), 10);
  EXPECT_TRUE(vorn::cyusb_gethandle(9));
  EXPECT_FALSE(vorn::cyusb_gethandle(10));
  EXPECT_FALSE(vorn::cyusb_gethandle(-1));
  vorn::cyusb_close();
}

TEST_F(CyusbTest, ChunkWriterSplitsAt4096AndSumsWords) {
  std::shared_ptr<SimCamera> camera = bus_->Add();
  ASSERT_EQ(vorn::cyusb_open(L"/nonexistent/cyusb.conf"), 1);
  std::shared_ptr<vorn::UsbDevice> device = vorn::cyusb_gethandle(0);
  std::vector<uint8_t> data(10002);
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 11);
  for (size_t i = 0; i + 4 <= data.size(); i += 4)
    sum += static_cast<uint32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16) | static_cast<uint32_t>(data[i + 3]) << 24;
  EXPECT_EQ(vorn::cyusb_fw_transfer(nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(vorn::cyusb_fw_transfer(device.get(), 0x1000, data.data(), 10000), sum);
  const std::vector<ControlRecord> writes = camera->Controls();
  ASSERT_EQ(writes.size(), 3u);
  const uint32_t addresses[] = {0x1000, 0x2000, 0x3000};
  const size_t sizes[] = {4096, 4096, 1808};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(writes[i].value, addresses[i] & 0xFFFF);
    EXPECT_EQ(writes[i].index, addresses[i] >> 16);
    EXPECT_EQ(writes[i].data.size(), sizes[i]);
    EXPECT_EQ(writes[i].data[0], data[addresses[i] - 0x1000]);
  }
  // A trailing partial word is not summed (10002 bytes hold the same 2500 words).
  vorn::cyusb_fw_transfer(nullptr, 0, nullptr, 0);
  EXPECT_EQ(vorn::cyusb_fw_transfer(device.get(), 0x20000, data.data(), 10002), sum);
  EXPECT_EQ(camera->Controls().back().index, 0x0002);
  device.reset();
  vorn::cyusb_close();
}

}  // namespace
}  // namespace vorn_test
