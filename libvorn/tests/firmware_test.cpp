// FX3 boot images: the disk path with its log texts, the library's own
// images with their step/reason texts, the checksum, oversized sections,
// and which image wins.

#include <gtest/gtest.h>

#include "libvorn/cyusb.h"
#include "libvorn/file_helpers.h"
#include "libvorn/firmware.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

class FirmwareTest : public VornTest {
 protected:
  void SetUp() override {
    VornTest::SetUp();
    camera_ = bus_->Add();
    ASSERT_EQ(vorn::cyusb_open(L"/nonexistent/cyusb.conf"), 1);
    device_ = vorn::cyusb_gethandle(0);
  }
  void TearDown() override {
    device_.reset();
    vorn::cyusb_close();
    VornTest::TearDown();
  }
  int DownloadFile(const std::vector<uint8_t>& image) {
    const auto path = dir_.path() / "image.img";
    WriteFile(path, image);
    return vorn::cyusb_download_fx3(*device_, path.wstring());
  }
  int DownloadBuiltin(const std::vector<uint8_t>& image) {
    WriteFile(firmware_dir_ / "fw0803.img", image);
    ::testing::internal::CaptureStderr();
    const int r = vorn::fx3_download(*device_, L"fw0803.img");
    stderr_ = ::testing::internal::GetCapturedStderr();
    return r;
  }

  std::shared_ptr<SimCamera> camera_;
  std::shared_ptr<vorn::UsbDevice> device_;
  std::string stderr_;
};

TEST_F(FirmwareTest, FileImageIsWrittenAndJumpedTo) {
  EXPECT_EQ(DownloadFile(GoodFirmware()), 0);
  const auto writes = camera_->Controls();
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_TRUE(writes.back().data.empty());
  EXPECT_EQ(writes.back().value, 0x0000);
  EXPECT_EQ(writes.back().index, 0x4000);
  EXPECT_EQ(camera_->JumpRequests(), 1);
}

struct BadFile {
  const char* what;
  std::vector<uint8_t> image;
  const char* log;
};

class FirmwareFileErrorTest : public FirmwareTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(FirmwareFileErrorTest, RefusedWithItsLogLine) {
  SetLogLevel(vorn::LOG_ERROR);
  EXPECT_EQ(DownloadFile(GetParam().image), -22);
  EXPECT_NE(LogText().find(std::string("[ERROR] ") + GetParam().log), std::string::npos) << LogText();
  EXPECT_EQ(camera_->JumpRequests(), 0);
}

std::vector<uint8_t> WithHeader(uint8_t ctl, uint8_t type) {
  std::vector<uint8_t> image = GoodFirmware();
  image[2] = ctl;
  image[3] = type;
  return image;
}

std::vector<uint8_t> OversizedSection() {
  // A section of 131073 words (just over 512 KiB) and no data behind it.
  return {'C', 'Y', 0x1C, 0xB0, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x40};
}

INSTANTIATE_TEST_SUITE_P(
    Images, FirmwareFileErrorTest,
    ::testing::Values(BadFile{"no_signature", {'C', 'X', 0x1C, 0xB0}, "Image does not have 'CY' at start. aborting"},
                      BadFile{"empty", {}, "Image does not have 'CY' at start. aborting"},
                      BadFile{"not_executable", WithHeader(0x1D, 0xB0), "Image does not contain executable code"},
                      BadFile{"no_checksum_type", WithHeader(0x1C, 0xB1), "Not a normal FW binary with checksum"},
                      BadFile{"checksum_off_by_one",
                              MakeFirmwareImage({{0x100, {1, 2, 3, 4}}}, 0x100, 1),
                              "cyusb_download_fx3: err in checksum"},
                      BadFile{"section_larger_than_the_buffer", OversizedSection(),
                              "cyusb_download_fx3: section of 524292 bytes does not fit the 524288-byte buffer"},
                      BadFile{"truncated_section", {'C', 'Y', 0x1C, 0xB0, 0x04, 0, 0, 0, 0, 1, 0, 0, 9},
                              "cyusb_download_fx3: image ends inside a section"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FirmwareTest, ChecksumRefusalComesAfterTheSections) {
  EXPECT_EQ(DownloadFile(MakeFirmwareImage({{0x100, std::vector<uint8_t>(8000, 3)}}, 0x100, 1)), -22);
  EXPECT_EQ(camera_->Controls().size(), 2u);
  EXPECT_EQ(camera_->JumpRequests(), 0);
}

TEST_F(FirmwareTest, OversizedSectionWritesNothing) {
  EXPECT_EQ(DownloadFile(OversizedSection()), -22);
  EXPECT_TRUE(camera_->Controls().empty());
}

TEST_F(FirmwareTest, MissingEverywhereIsMinus2) {
  settings_.firmware_dir.clear();
  vorn::SetSettings(settings_);
  EXPECT_EQ(vorn::fx3_download(*device_, L"fw0803.img"), -2);
  EXPECT_EQ(vorn::cyusb_download_fx3(*device_, L"/nonexistent/fw0803.img"), -2);
}

TEST_F(FirmwareTest, BuiltinImageIsUsedWithoutAFile) {
  EXPECT_EQ(DownloadBuiltin(GoodFirmware()), 0);
  EXPECT_EQ(camera_->JumpRequests(), 1);
  EXPECT_EQ(stderr_, "");
}

struct BadBuiltin {
  const char* what;
  std::vector<uint8_t> image;
  const char* message;
};

class BuiltinErrorTest : public FirmwareTest, public ::testing::WithParamInterface<BadBuiltin> {};

TEST_P(BuiltinErrorTest, RefusedWithStepAndReason) {
  EXPECT_EQ(DownloadBuiltin(GetParam().image), -22);
  EXPECT_EQ(stderr_, GetParam().message);
  EXPECT_EQ(camera_->JumpRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Images, BuiltinErrorTest,
    ::testing::Values(
        BadBuiltin{"one_byte", {'C'}, "error: read firmware file signature / not available\n"},
        BadBuiltin{"wrong_magic", {'Q', 'Y', 0x1C, 0xB0}, "error: read firmware file signature / wrong magic\n"},
        BadBuiltin{"no_ctl", {'C', 'Y'}, "error: read bImageCTL / not available\n"},
        BadBuiltin{"not_executable", {'C', 'Y', 0x01, 0xB0},
                   "error: read bImageCTL / firmware image does not contain executable code\n"},
        BadBuiltin{"wrong_type", {'C', 'Y', 0x1C, 0xB2},
                   "error: read bImageType / firmware image is not a normal FW binary with checksum\n"},
        BadBuiltin{"header_only", {'C', 'Y', 0x1C, 0xB0}, "error: read section length / not available\n"},
        BadBuiltin{"zero_entry", MakeFirmwareImage({}, 0), "error: read section address / not available\n"},
        BadBuiltin{"section_past_the_end", {'C', 'Y', 0x1C, 0xB0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2},
                   "error: read section data / not available\n"},
        BadBuiltin{"no_checksum", {'C', 'Y', 0x1C, 0xB0, 0, 0, 0, 0, 1, 0, 0, 0},
                   "error: read firmware checksum / not available\n"},
        BadBuiltin{"wrong_checksum", MakeFirmwareImage({{0x40, {9, 9, 9, 9}}}, 0x40, 1),
                   "error: read firmware checksum / wrong checksum\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FirmwareTest, FileOnDiskWinsEvenWhenRefused) {
  WriteFile(firmware_dir_ / "fw0803.img", GoodFirmware());
  WriteFile(dir_.path() / "fw0803.img", WithHeader(0x1D, 0xB0));
  ::setenv("VRCM_PLUGIN_DIR", dir_.path().c_str(), 1);
  EXPECT_EQ(vorn::fx3_download(*device_, vorn::find_file(L"fw0803.img")), -22);
  EXPECT_EQ(camera_->JumpRequests(), 0);
}

TEST(BuiltinFirmwareNames, SlashesAreNormalised) {
  EXPECT_EQ(vorn::NormaliseResourceName("/fw0802.img"), "fw0802.img");
  EXPECT_EQ(vorn::NormaliseResourceName("fw0802.img/"), "fw0802.img");
  EXPECT_EQ(vorn::NormaliseResourceName("//a//b///fw.img//"), "a/b/fw.img");
  EXPECT_EQ(vorn::NormaliseResourceName("///"), "");
}

TEST_F(FirmwareTest, BuiltinLookupFindsFilesOnlyBelowItsDirectory) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(vorn::FindBuiltinFirmware("/fw0802.img/", bytes));
  EXPECT_EQ(bytes, GoodFirmware());
  std::filesystem::create_directories(firmware_dir_ / "dir.img");
  EXPECT_FALSE(vorn::FindBuiltinFirmware("dir.img", bytes));
  EXPECT_FALSE(vorn::FindBuiltinFirmware("../firmware/fw0802.img", bytes));
  EXPECT_FALSE(vorn::FindBuiltinFirmware("fw9999.img", bytes));
}

}  // namespace
}  // namespace vorn_test
