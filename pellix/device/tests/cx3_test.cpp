// The camera scanner: naming, attachment, the frame modes, scans under the
// correction modes, and the lights switched off by stop.

#include <gtest/gtest.h>

#include <cstring>

#include "libvorn/testing/sim_camera.h"
#include "pellix/device/tests/cx3_fixture.h"
#include "pellix/device/tests/recording_master.h"

namespace device_test {
namespace {

using Ostrel::Light;
using Ostrel::PixelFormat;
using Ostrel::Device::Cx3;

TEST_F(Cx3Test, NamedByProductAndSerial) {
  OpenCamera();
  const std::string serial = Cx3::serialNumber(kCameraId);
  EXPECT_EQ(serial, "SN-0001");
  Cx3 camera(kCameraId, serial);
  EXPECT_EQ(camera.productId(), 2050);
  EXPECT_EQ(camera.name(), "M-ALPHA-04 SN-0001");
  EXPECT_EQ(camera.glassWidth(), 132.0f);
  EXPECT_EQ(camera.glassHeight(), 95.0f);
}

TEST_F(Cx3Test, UnknownProductHasNoName) {
  vorn_test::SimOptions options;
  options.pid = 0x0803;
  OpenOne(options);
  Cx3 camera(kCameraId, "SN-0001");
  EXPECT_EQ(camera.productId(), 0x0803);
  EXPECT_THROW(camera.name(), std::out_of_range);
}

TEST_F(Cx3Test, SerialOfAnUnknownCameraIsUnknown) {
  OpenCamera();
  EXPECT_EQ(Cx3::serialNumber(0x7777), "UNKNOWN");
}

struct PatternCase {
  uint8_t pattern;
  PixelFormat format;
};

class Cx3PatternTest : public Cx3Test, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Cx3PatternTest, AttachmentTakesTheFrameFormatFromThePatternCode) {
  vorn_test::SimOptions options;
  options.modes[0].pattern = GetParam().pattern;
  OpenCamera(options);
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  ASSERT_EQ(camera.frameModes().size(), 2u);
  const Cx3::FrameMode& preview = camera.frameModes()[0];
  EXPECT_STREQ(preview.name, "preview");
  EXPECT_EQ(preview.format, GetParam().format);
  EXPECT_EQ(preview.width, 320);
  EXPECT_EQ(preview.height, 240);
  const Cx3::FrameMode& full = camera.frameModes()[1];
  EXPECT_STREQ(full.name, "full");
  EXPECT_EQ(full.format, PixelFormat::BayerRG8);
  EXPECT_EQ(full.width, 640);
  EXPECT_EQ(full.height, 480);
  camera.releaseMaster();
}

INSTANTIATE_TEST_SUITE_P(PatternCodes, Cx3PatternTest,
                         ::testing::Values(PatternCase{0xC1, PixelFormat::BayerBG8},
                                           PatternCase{0xC2, PixelFormat::BayerGB8},
                                           PatternCase{0xC3, PixelFormat::BayerGR8},
                                           PatternCase{0xC4, PixelFormat::BayerRG8}));

TEST_F(Cx3Test, AttachmentRefusesAnUnsupportedPatternCode) {
  vorn_test::SimOptions options;
  options.modes[1].pattern = 0x10;
  OpenCamera(options);
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  try {
    camera.setMaster(&master);
    FAIL() << "attached";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "формат изображения, предлагаемый устройством, не поддерживается");
  }
  camera.releaseMaster();
}

TEST_F(Cx3Test, ScanDeliversFullFramesUnderEachLight) {
  struct Case {
    const char* shows;
    std::set<Light> lights;
    const char* kinds;
  };
  const Case cases[] = {
      {"every light, ultraviolet first", {}, "uv white ir finished"},
      {"white light alone", {Light::White}, "white finished"},
  };
  OpenCamera();
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  camera.setAutoExposure(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    master.Clear();
    camera.scan(c.lights);
    ASSERT_TRUE(master.WaitFor("finished"));
    camera.stop();
    EXPECT_EQ(master.Kinds(), c.kinds);
    for (const auto& event : master.Events()) {
      if (event.kind == "finished") continue;
      const Ostrel::Image& image = event.image;
      EXPECT_EQ(image.format(), PixelFormat::BayerRG8);
      EXPECT_EQ(image.width(), 640);
      EXPECT_EQ(image.height(), 480);
      const int light = image.tag();
      EXPECT_EQ(event.kind, light == 2 ? "white" : light == 1 ? "ir" : "uv");
      // The frame was taken in that light's mode (camera light modes: 1
      // infrared, 2 white, 3 ultraviolet) and in full frames.
      const vorn_test::FrameStamp stamp = vorn_test::ReadStamp(image.data());
      EXPECT_EQ(stamp.light, light == 2 ? 2 : light == 1 ? 1 : 3);
      EXPECT_EQ(stamp.mode, 1);
      EXPECT_FLOAT_EQ(image.ppm().x, 640.0f * 1000.0f / 132.0f);
      EXPECT_FLOAT_EQ(image.ppm().y, 480.0f * 1000.0f / 95.0f);
    }
  }
  camera.releaseMaster();
}

TEST_F(Cx3Test, AutomaticExposureScanSettlesEachLightThenReturnsToPreview) {
  std::shared_ptr<vorn_test::SimCamera> sim = OpenCamera();
  sim->SetAecState({0, 9, 0x01, 0x00, 20});
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  sim->ClearCommands();
  camera.scan({Light::IR, Light::UV});
  ASSERT_TRUE(master.WaitFor("finished"));
  EXPECT_EQ(master.Kinds(), "uv ir finished");
  for (const auto& event : master.Events()) {
    if (event.kind != "finished") {
      EXPECT_EQ(vorn_test::ReadStamp(event.image.data()).mode, 1);
    }
  }
  // Preview frames, lights off and the camera's exposure control off again.
  EXPECT_EQ(sim->FrameMode(), 0);
  EXPECT_EQ(sim->LightMode(), 0);
  EXPECT_EQ(camera.aecState().reached, 9);
  camera.stop();
  camera.releaseMaster();
}

TEST_F(Cx3Test, StopWithoutWorkerSwitchesTheLightsOff) {
  std::shared_ptr<vorn_test::SimCamera> sim = OpenCamera();
  Cx3 camera(kCameraId, "SN-0001");
  ASSERT_EQ(SetLightMode(kCameraId, 2), 0);
  ASSERT_EQ(sim->LightMode(), 2);
  camera.stop();
  EXPECT_EQ(sim->LightMode(), 0);
  camera.stop();
  EXPECT_EQ(sim->LightMode(), 0);
}

TEST_F(Cx3Test, FlatFieldCorrectionOfAUniformTargetKeepsItsLevel) {
  vorn_test::SimOptions options;
  options.target.shown = true;
  options.target.tile = {120, 120, 120, 120};
  OpenCamera(options);
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  camera.setAutoExposure(false);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    master.Clear();
    camera.setMode(mode);
    camera.scan({Light::White});
    ASSERT_TRUE(master.WaitFor("finished"));
    camera.stop();
    ASSERT_EQ(master.Kinds(), "white finished");
    const Ostrel::Image image = master.Events()[0].image;
    ASSERT_EQ(image.size(), 640u * 480u);
    // Without a settings file the map is flat: the burst's frame comes back
    // as the camera delivered it, the target's level everywhere.
    const uint8_t level = image.data()[0];
    EXPECT_GT(level, 100);
    for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image.data()[i], level) << i;
  }
  camera.releaseMaster();
}

TEST_F(Cx3Test, ExposureCorrectionRescalesOnlyLightsWithThatCorrection) {
  std::shared_ptr<vorn_test::SimCamera> sim = OpenCamera();
  sim->SetAecState({0, 9, 0x03, 0xE8, 40});  // exposure 1000, gain 40
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  camera.setAutoExposure(false);
  camera.setMode(3);
  camera.setExposureFactor(0.5f);
  camera.setGainFactor(2.0f);
  struct Case {
    Light light;
    size_t settings;
  };
  // Ultraviolet has only the "ВНП" correction: that one is used and the
  // exposure stays as it was.
  for (const Case c : {Case{Light::UV, 0}, Case{Light::White, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.light));
    master.Clear();
    sim->ClearCommands();
    camera.scan({c.light});
    ASSERT_TRUE(master.WaitFor("finished"));
    camera.stop();
    EXPECT_EQ(master.Errors(), std::vector<std::string>{});
    const auto settings = sim->CommandsWithCode(0x51);
    ASSERT_EQ(settings.size(), c.settings);
    if (c.settings == 2) {
      EXPECT_EQ(settings[0][1], 0x01);
      EXPECT_EQ(settings[0][3] * 256 + settings[0][4], 500);
      EXPECT_EQ(settings[1][1], 0x02);
      EXPECT_EQ(settings[1][4], 80);
    }
  }
  camera.releaseMaster();
}

TEST_F(Cx3Test, FailedFrameEndsThePlainScan) {
  std::shared_ptr<vorn_test::SimCamera> sim = OpenCamera();
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  camera.setAutoExposure(false);
  sim->Unplug();
  camera.scan();
  ASSERT_TRUE(master.WaitFor("finished"));
  camera.stop();
  EXPECT_EQ(master.Kinds(), "error finished");
  EXPECT_EQ(master.Errors(), std::vector<std::string>{"Ошибка при захвате кадра"});
  camera.releaseMaster();
}

TEST_F(Cx3Test, ReleaseMasterDuringPreviewStopsTheFrames) {
  OpenCamera();
  Cx3 camera(kCameraId, "SN-0001");
  RecordingMaster master;
  camera.setMaster(&master);
  camera.startPreview();
  ASSERT_TRUE(master.WaitFor("preview", 2));
  camera.releaseMaster();
  const auto events = master.Events();
  EXPECT_TRUE(events[0].image.sharesWith(events[1].image));
  EXPECT_EQ(events[0].image.tag(), static_cast<int32_t>(Light::IR));
  EXPECT_EQ(events[0].image.format(), PixelFormat::BayerBG8);
  const size_t count = events.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(master.Events().size(), count);
  EXPECT_TRUE(camera.lights().empty());
}

}  // namespace
}  // namespace device_test
