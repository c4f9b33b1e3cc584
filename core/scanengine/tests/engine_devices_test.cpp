// The scan engine from its embedded bundle over simulated hardware: the
// stand-in reader library serving the sample document, and the camera
// library with a simulated camera of product 2050.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/scanengine/scan_engine.h"
#include "core/scanengine/scan_settings.h"
#include "libvorn/settings.h"
#include "libvorn/testing/vorn_fixture.h"
#include "pellix/device/device_settings.h"
#include "platform/veska3/simulated_reader.h"
#include "testing/png_samples.h"

namespace scan_test {
namespace {

using qz::scan::Scanner;

// SHA-1 of the info values (sha1sum): "ostrek" "M-ALPHA-02" "true" "1" and
// "ostrek" "M-ALPHA-04" "true" "SN-0001".
constexpr char kReaderId[] = "DEB1FEF7B2537E13290F188FD64430FEF06AD815";
constexpr char kCameraId[] = "08A2D542D32ED5CD8D94D80EEA9B09CD874BE9EC";

// A sample image as libpng's own simplified reader decodes it.
std::vector<uint8_t> Sample(const char* name, bool colour) {
  return qz_testing::ReadPngSample(std::string(QZ_SIMULATED_SCANNER_DIR) + "/" + name, colour);
}

bool SamePixels(const qz::common::Image& image, const std::vector<uint8_t>& expected) {
  const size_t row = static_cast<size_t>(image.GetWidth()) * image.GetChannels();
  if (expected.size() != row * static_cast<size_t>(image.GetHeight())) return false;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const unsigned char* got = image.GetUnsafeBufferPtr() + static_cast<std::ptrdiff_t>(y) * image.GetStride();
    if (std::memcmp(got, expected.data() + y * row, row) != 0) return false;
  }
  return true;
}

class EngineDevicesTest : public vorn_test::CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    settings_.timing.flash_limit = std::chrono::milliseconds(20);
    vorn::SetSettings(settings_);
    Ostrel::Device::DeviceSettings device = Ostrel::Device::DefaultDeviceSettings();
    device.settings_dir = work_.string();
    Ostrel::Device::SetDeviceSettings(device);
    ostrek::veska::SetSimulatedReader(std::nullopt);
    ::unsetenv(ostrek::veska::kSimulatedScannerVariable);
  }
  void TearDown() override {
    ::unsetenv(ostrek::veska::kSimulatedScannerVariable);
    Ostrel::Device::SetDeviceSettings(Ostrel::Device::DefaultDeviceSettings());
    CalibrationTest::TearDown();
  }

  void AttachReader() { ::setenv(ostrek::veska::kSimulatedScannerVariable, QZ_SIMULATED_SCANNER_DIR, 1); }
  void AttachCamera(uint16_t pid = 0x0802) {
    vorn_test::SimOptions options;
    options.pid = pid;
    bus_->Add(options);
  }

  static std::vector<Scanner> Scanners(const qz::scan::ScanEngine& engine) {
    std::vector<Scanner> scanners;
    for (auto it = engine.ScannersBegin(); it != engine.ScannersEnd(); ++it) scanners.push_back(*it);
    return scanners;
  }
  static std::vector<std::string> Ids(const qz::scan::ScanEngine& engine) {
    std::vector<std::string> ids;
    for (const Scanner& scanner : Scanners(engine)) ids.push_back(scanner.GetInfo().Get("id"));
    return ids;
  }
};

TEST_F(EngineDevicesTest, TheReaderAndTheCameraAreListedWithStableIds) {
  AttachReader();
  AttachCamera();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::unique_ptr<qz::scan::ScanEngine> engine(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
    const std::vector<Scanner> scanners = Scanners(*engine);
    ASSERT_EQ(scanners.size(), 2u);
    EXPECT_EQ(Ids(*engine), (std::vector<std::string>{kReaderId, kCameraId}));
    struct Expected {
      const char* model;
      const char* serial;
    };
    const Expected expected[] = {{"M-ALPHA-02", "1"}, {"M-ALPHA-04", "SN-0001"}};
    for (size_t i = 0; i < scanners.size(); ++i) {
      const qz::scan::ScannerInfo info = scanners[i].GetInfo();
      EXPECT_STREQ(info.Get("brand"), "ostrek");
      EXPECT_STREQ(info.Get("model"), expected[i].model);
      EXPECT_STREQ(info.Get("serial_number"), expected[i].serial);
      EXPECT_STREQ(info.Get("rfid_supported"), "true");
      // The scan modes a client may ask for, in option-key order.
      std::string modes;
      const qz::scan::Params options = scanners[i].GetOptions();
      for (auto it = options.begin(); it != options.end(); ++it) {
        modes += (modes.empty() ? "" : "|") + std::string(it.GetKey()).substr(std::strlen("enable_"));
      }
      EXPECT_EQ(modes, "ir|uv|vis");
    }
  }
}

TEST_F(EngineDevicesTest, AScanReturnsOneImagePerRequestedLight) {
  AttachReader();
  AttachCamera();
  std::unique_ptr<qz::scan::ScanEngine> engine(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
  std::vector<Scanner> scanners = Scanners(*engine);
  ASSERT_EQ(scanners.size(), 2u);

  const qz::scan::ScanResult reader = scanners[0].Scan(scanners[0].GetOptions());
  ASSERT_EQ(reader.GetStatus(), 0) << reader.GetErrorMessage();
  EXPECT_TRUE(SamePixels(reader.GetImage("vis"), Sample("vis.png", true)));
  EXPECT_TRUE(SamePixels(reader.GetImage("ir"), Sample("ir.png", false)));
  EXPECT_TRUE(SamePixels(reader.GetImage("uv"), Sample("uv.png", true)));

  qz::scan::Params white_only = scanners[1].GetOptions();
  white_only.Set("enable_ir", "false");
  white_only.Set("enable_uv", "false");
  const qz::scan::ScanResult white = scanners[1].Scan(white_only);
  ASSERT_EQ(white.GetStatus(), 0) << white.GetErrorMessage();
  EXPECT_FALSE(white.HasImage("ir"));

  const qz::scan::ScanResult camera = scanners[1].Scan(scanners[1].GetOptions());
  ASSERT_EQ(camera.GetStatus(), 0) << camera.GetErrorMessage();
  for (const char* light : {"vis", "ir", "uv"}) {
    SCOPED_TRACE(light);
    const qz::common::Image& image = camera.GetImage(light);
    // Full frames of the colour sensor, demosaiced.
    EXPECT_EQ(image.GetWidth(), 640);
    EXPECT_EQ(image.GetHeight(), 480);
    EXPECT_EQ(image.GetChannels(), 3);
  }
}

TEST_F(EngineDevicesTest, WithoutDevicesTheEngineHasNoScanners) {
  std::unique_ptr<qz::scan::ScanEngine> engine(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
  EXPECT_TRUE(engine->ScannersBegin() == engine->ScannersEnd());
  engine->Refresh();
  EXPECT_TRUE(engine->ScannersBegin() == engine->ScannersEnd());
}

TEST_F(EngineDevicesTest, ACameraThatFailsToAttachIsLeftOut) {
  struct Case {
    const char* shows;
    uint16_t pid;
    const char* settings;
  };
  const Case cases[] = {
      {"an unusable settings file", 0x0802, R"({"lights": {"xx": {}}})"},
      {"a product without a model name", 0x0803, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    AttachReader();
    if (c.settings != nullptr) std::ofstream(work_ / "settings-SN-0001.json") << c.settings;
    bus_ = std::make_shared<vorn_test::SimUsb>();
    vorn::SetUsbBackend(bus_);
    AttachCamera(c.pid);
    std::unique_ptr<qz::scan::ScanEngine> engine(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
    EXPECT_EQ(Ids(*engine), std::vector<std::string>{kReaderId});
    const qz::scan::ScanResult result = (*engine->ScannersBegin()).Scan((*engine->ScannersBegin()).GetOptions());
    EXPECT_EQ(result.GetStatus(), 0);
    std::filesystem::remove(work_ / "settings-SN-0001.json");
  }
}

}  // namespace
}  // namespace scan_test
