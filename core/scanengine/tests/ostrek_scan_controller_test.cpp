// The scan controller: device frames into engine images, the blocking scan,
// its time limit, and the device's attachment.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/exceptions.h"
#include "core/scanengine/ostrek_scan_controller.h"
#include "core/scanengine/scan_settings.h"
#include "core/scanengine/tests/fake_device.h"
#include "core/scanengine/tests/test_util.h"

namespace scan_test {
namespace {

using Ostrel::Light;
using Ostrel::PixelFormat;
using qz::common::InternalException;
using qz::scan::OstrekScanController;

// Whether the engine image holds exactly the rows of the device frame.
bool SameRows(const qz::common::Image& image, const Ostrel::Image& frame, int channels) {
  if (image.GetWidth() != frame.width() || image.GetHeight() != frame.height() || image.GetChannels() != channels) {
    return false;
  }
  const size_t row = static_cast<size_t>(frame.width()) * channels;
  for (int y = 0; y < frame.height(); ++y) {
    const unsigned char* got = image.GetUnsafeBufferPtr() + static_cast<std::ptrdiff_t>(y) * image.GetStride();
    if (std::memcmp(got, frame.data() + y * row, row) != 0) return false;
  }
  return true;
}

class ControllerTest : public ::testing::Test {
 protected:
  void TearDown() override { qz::scan::SetScanSettings({}); }
  std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>("M-ALPHA-04 X1");
};

TEST_F(ControllerTest, BayerFramesBecomeColourImages) {
  const Ostrel::Image mosaic = Frame(8, 6, PixelFormat::BayerRG8);
  device_->frames[Light::White] = mosaic;
  OstrekScanController controller(device_);
  controller.Scan(1);
  EXPECT_TRUE(controller.IsUpdated(1));
  EXPECT_FALSE(controller.IsUpdated(2));
  EXPECT_FALSE(controller.IsUpdated(4));
  EXPECT_TRUE(SameRows(*controller.GetImage(1), mosaic.convert(PixelFormat::RGB8), 3));
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { controller.GetImage(2); }), "No such image");
  EXPECT_EQ(device_->Scans(), (std::vector<std::set<Light>>{{Light::White}}));
  // Taking the image hands the stored one over: nothing is copied and the
  // slot is empty afterwards.
  const qz::common::Image* stored = controller.GetImage(1);
  EXPECT_EQ(controller.TakeImage(1).get(), stored);
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { controller.TakeImage(1); }), "No such image");
}

TEST_F(ControllerTest, GreyAndColourFramesAreTakenAsTheyAre) {
  const Ostrel::Image grey = Frame(7, 5, PixelFormat::Gray8, 1);
  const Ostrel::Image colour = Frame(7, 5, PixelFormat::RGB8, 2);
  device_->frames[Light::IR] = grey;
  device_->frames[Light::UV] = colour;
  OstrekScanController controller(device_);
  controller.Scan(2 | 4);
  EXPECT_TRUE(SameRows(*controller.GetImage(2), grey, 1));
  EXPECT_TRUE(SameRows(*controller.GetImage(4), colour, 3));
  // The images own their pixels: the device's buffer may change.
  std::memset(grey.data(), 0, grey.size());
  EXPECT_FALSE(SameRows(*controller.GetImage(2), grey, 1));
}

TEST_F(ControllerTest, ANewScanClearsTheImagesOfTheLastOne) {
  device_->frames[Light::White] = Frame(4, 4, PixelFormat::Gray8);
  device_->frames[Light::IR] = Frame(4, 4, PixelFormat::Gray8);
  OstrekScanController controller(device_);
  controller.Scan(1 | 2);
  ASSERT_TRUE(controller.IsUpdated(1));
  controller.Stop();
  controller.Scan(2);
  EXPECT_FALSE(controller.IsUpdated(1));
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { controller.GetImage(1); }), "No such image");
  EXPECT_TRUE(controller.IsUpdated(2));
}

TEST_F(ControllerTest, FormatsWithoutEngineImage) {
  device_->frames[Light::IR] = Frame(4, 4, PixelFormat::Gray16);
  OstrekScanController controller(device_);
  controller.Scan(2);
  EXPECT_FALSE(controller.IsUpdated(2));  // ignored for infrared
  EXPECT_EQ(ThrownText<InternalException>([&] { controller.onWhiteImage(Frame(4, 4, PixelFormat::Gray16)); }),
            "Unknown PixelFormat from Ostrel scanner");
  EXPECT_EQ(ThrownText<InternalException>([&] { controller.onUvImage(Ostrel::Image()); }),
            "Ostrel::PixelFormat::Invalid: empty image");
  EXPECT_FALSE(controller.IsUpdated(3));
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { controller.GetImage(3); }), "No such image");
}

TEST_F(ControllerTest, ADeviceThatCannotStartFailsTheScan) {
  device_->scan_error = "busy";
  OstrekScanController controller(device_);
  EXPECT_EQ(ThrownText<InternalException>([&] { controller.Scan(1); }), "Error occured during scanning: busy");
}

TEST_F(ControllerTest, ADeviceThatNeverFinishesFailsTheScanAfterTheLimit) {
  qz::scan::SetScanSettings({std::chrono::milliseconds(100)});
  device_->never_finish = true;
  OstrekScanController controller(device_);
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { controller.Scan(1); }),
            "Scan timed out: the scanner did not finish within 100 ms");
  controller.Stop();
}

TEST_F(ControllerTest, DeviceErrorsAreKeptPerScan) {
  device_->device_error = "lamp failed";
  OstrekScanController controller(device_);
  controller.Scan(1);
  EXPECT_TRUE(controller.HasError());
  EXPECT_EQ(controller.GetErrorText(), "lamp failed");
  EXPECT_EQ(controller.GetScanErrorText(), "lamp failed");
  controller.Stop();
  device_->device_error.clear();
  controller.Scan(1);
  EXPECT_EQ(controller.GetScanErrorText(), "");
  EXPECT_EQ(controller.GetErrorText(), "lamp failed");
}

TEST_F(ControllerTest, TheDeviceIsReleasedWhenTheControllerGoesOrFailsToAttach) {
  { OstrekScanController controller(device_); }
  EXPECT_EQ(device_->Releases(), 1);
  auto failing = std::make_shared<FakeDevice>("M-ALPHA-04 X2");
  failing->attach_error = "no image format";
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { OstrekScanController controller(failing); }), "no image format");
  EXPECT_EQ(failing->Releases(), 1);
}

}  // namespace
}  // namespace scan_test
