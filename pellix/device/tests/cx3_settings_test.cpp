// The camera scanner's correction settings: the default corrections, the
// settings file read at attachment, and the calibration that writes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "pellix/device/map_file.h"
#include "pellix/device/tests/cx3_fixture.h"
#include "pellix/device/tests/recording_master.h"

namespace device_test {
namespace {

using Ostrel::Light;
using Ostrel::PixelFormat;
using Ostrel::Device::Cx3;
using Ramp = std::array<uint8_t, 8>;
using json = nlohmann::json;

const Cx3::LightDef& LightOf(const Cx3& camera, const char* key) {
  for (const auto& def : camera.lights()) {
    if (std::string(def.key) == key) return def;
  }
  throw std::logic_error(std::string("no light ") + key);
}

// A Gray16 map whose samples differ, for round trips.
Ostrel::Image TestMap(size_t width, size_t height) {
  Ostrel::Image map(width, height, PixelFormat::Gray16);
  auto* samples = reinterpret_cast<uint16_t*>(map.data());
  for (size_t i = 0; i < width * height; ++i) samples[i] = static_cast<uint16_t>(300 + i * 977 % 60000);
  return map;
}

bool SameImage(const Ostrel::Image& a, const Ostrel::Image& b) {
  return a.format() == b.format() && a.width() == b.width() && a.height() == b.height() && a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size()) == 0;
}

class Cx3SettingsTest : public Cx3Test {
 protected:
  void SetUp() override {
    Cx3Test::SetUp();
    OpenCamera();
    // The camera's stored LED set for white light: 10, 20, ..., 80.
    ASSERT_EQ(SetLightMode(kCameraId, 2), 0);
    for (int led = 1; led <= 8; ++led) ASSERT_EQ(SetLedBrightness(kCameraId, led, 10 * led, 1), 0);
    ASSERT_EQ(SetLightMode(kCameraId, 0), 0);
  }

  void WriteSettings(const json& document) {
    std::ofstream(SettingsFile()) << document.dump(2);
  }
  void WriteMap(const std::string& name, const Ostrel::Image& map) {
    Ostrel::Device::WriteMapFile(map, (settings_dir_ / name).string());
  }

  RecordingMaster master_;
};

TEST_F(Cx3SettingsTest, WithoutAUsableFileTheDefaultCorrectionsAreComputed) {
  for (const char* file : {"", "{\"lights\": "}) {
    SCOPED_TRACE(file[0] == '\0' ? "no file" : "a file that does not parse");
    if (file[0] != '\0') std::ofstream(SettingsFile()) << file;
    Cx3 camera(kCameraId, "SN-0001");
    camera.setMaster(&master_);
    const Cx3::LightDef& white = LightOf(camera, "wl");
    EXPECT_EQ(white.corrections.at(Cx3::kVnp).ramps, (std::vector<Ramp>{{10, 20, 30, 40, 50, 60, 70, 80}}));
    EXPECT_EQ(white.corrections.at(Cx3::kPgrnp).ramps,
              (std::vector<Ramp>{{10, 0, 0, 0, 50, 60, 0, 0}, {0, 20, 30, 0, 0, 0, 70, 0}}));
    EXPECT_EQ(LightOf(camera, "uv").corrections.at(Cx3::kVnp).ramps,
              (std::vector<Ramp>{{255, 255, 255, 255, 255, 255, 255, 255}}));
    // A flat map at preview size: every sample 514. The reference is the
    // map's mean as the camera library computes it (a float sum, which
    // loses a little over a whole frame).
    const Ostrel::QELA::IP& processor = white.corrections.at(Cx3::kPgrnp).processor;
    EXPECT_EQ(processor.getBlackLevel(), 2);
    const Ostrel::Image map = processor.getMap();
    ASSERT_EQ(map.format(), PixelFormat::Gray16);
    EXPECT_EQ(map.width(), 320);
    EXPECT_EQ(map.height(), 240);
    const auto* samples = reinterpret_cast<const uint16_t*>(map.data());
    EXPECT_TRUE(std::all_of(samples, samples + 320 * 240, [](uint16_t v) { return v == 514; }));
    EXPECT_EQ(processor.getRef(), Ostrel::QELA::image_mean_gray16(map));
    camera.releaseMaster();
  }
}

TEST_F(Cx3SettingsTest, FileCorrectionsReplaceTheDefaultsOfItsLights) {
  const Ostrel::Image vnp_map = TestMap(8, 6);
  const Ostrel::Image pgrnp_map = TestMap(5, 3);
  WriteMap("vnp.png", vnp_map);
  WriteMap("pgrnp.png", pgrnp_map);
  WriteSettings({{"version", 3},
                 {"lights",
                  {{"wl",
                    {{"ВНП", {{"black_level", 7}, {"map", "vnp.png"}, {"ramps", {{200, 200, 200, 200, 200, 200, 200, 200}}}}},
                     {"ПГРНП", {{"map", "pgrnp.png"}, {"dimmers", {{0.5, 1, 0, 0, 1, 1, 0, 0}}}}}}}}}});
  Cx3 camera(kCameraId, "SN-0001");
  camera.setMaster(&master_);
  const Cx3::LightDef& white = LightOf(camera, "wl");
  ASSERT_EQ(white.corrections.size(), 2u);
  const Cx3::Correction& vnp = white.corrections.at(Cx3::kVnp);
  EXPECT_EQ(vnp.processor.getBlackLevel(), 7);
  EXPECT_TRUE(SameImage(vnp.processor.getMap(), vnp_map));
  // Without "ramps" a correction derives one set per dimmer from the first
  // "ВНП" set.
  const Cx3::Correction& pgrnp = white.corrections.at(Cx3::kPgrnp);
  EXPECT_EQ(pgrnp.ramps, (std::vector<Ramp>{{100, 200, 0, 0, 200, 200, 0, 0}}));
  EXPECT_EQ(pgrnp.processor.getBlackLevel(), 2);
  EXPECT_TRUE(SameImage(pgrnp.processor.getMap(), pgrnp_map));
  // The lights the file does not list keep their default dimmers and get
  // neither sets nor maps.
  const Cx3::Correction& uv = LightOf(camera, "uv").corrections.at(Cx3::kVnp);
  EXPECT_EQ(uv.dimmers.size(), 1u);
  EXPECT_TRUE(uv.ramps.empty());
  EXPECT_EQ(uv.processor.getMap().size(), 0u);
  camera.releaseMaster();
}

TEST_F(Cx3SettingsTest, TheFileIsReadByTheRulesOfTheLibraryThatWroteIt) {
  WriteMap("m.png", TestMap(4, 4));
  // A lone JSON value holds no lights: nothing is computed, as for a file
  // that lists none.
  std::ofstream(SettingsFile()) << "5";
  {
    Cx3 camera(kCameraId, "SN-0001");
    camera.setMaster(&master_);
    EXPECT_TRUE(LightOf(camera, "wl").corrections.at(Cx3::kVnp).ramps.empty());
    camera.releaseMaster();
  }
  // A name given twice means its last value; booleans read as 0 and 1.
  std::ofstream(SettingsFile()) << R"({"lights": {"wl": {"ВНП": {"ramps": [[9, 9, 9, 9, 9, 9, 9, 9]], "map": "m.png",
      "black_level": true, "ramps": [[1, 2, 3, 4, 5, 6, 7, false]]}}}})";
  Cx3 camera(kCameraId, "SN-0001");
  camera.setMaster(&master_);
  const Cx3::Correction& vnp = LightOf(camera, "wl").corrections.at(Cx3::kVnp);
  EXPECT_EQ(vnp.ramps, (std::vector<Ramp>{{1, 2, 3, 4, 5, 6, 7, 0}}));
  EXPECT_EQ(vnp.processor.getBlackLevel(), 1);
  camera.releaseMaster();
}

TEST_F(Cx3SettingsTest, AnUnusableFileFailsTheAttachmentWithItsCause) {
  WriteMap("m.png", TestMap(4, 4));
  const json ramps = {{1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const char* shows;
    json lights;
    const char* error;  // a part of the failure text
  };
  const Case cases[] = {
      {"unknown light", {{"xx", json::object()}}, "Неизвестный тип осветителя"},
      {"unknown correction", {{"wl", {{"КНО", json::object()}}}}, "Неизвестный тип алгоритма КНО"},
      {"dimmer that is no array", {{"wl", {{"ВНП", {{"dimmers", {5}}, {"ramps", ramps}, {"map", "m.png"}}}}}},
       "type must be array, but is number"},
      {"short dimmer", {{"wl", {{"ВНП", {{"dimmers", {{1, 1}}}, {"ramps", ramps}, {"map", "m.png"}}}}}},
       "array index 2 is out of range"},
      {"ramp value beyond a byte", {{"wl", {{"ВНП", {{"ramps", {{1, 2, 3, 4, 5, 6, 7, 300}}}, {"map", "m.png"}}}}}},
       "ramp value 300 is out of range"},
      {"black level beyond a byte", {{"wl", {{"ВНП", {{"black_level", -1}, {"ramps", ramps}, {"map", "m.png"}}}}}},
       "black_level -1 is out of range"},
      {"no map", {{"wl", {{"ВНП", {{"ramps", ramps}}}}}}, "Failed to load image from"},
      {"no sets to derive from", {{"wl", {{"ПГРНП", {{"dimmers", {{1, 1, 1, 1, 1, 1, 1, 1}}}, {"map", "m.png"}}}}}},
       "key 'ВНП' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    WriteSettings({{"lights", c.lights}});
    Cx3 camera(kCameraId, "SN-0001");
    try {
      camera.setMaster(&master_);
      ADD_FAILURE() << "attached";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    camera.releaseMaster();
  }
}

TEST_F(Cx3SettingsTest, ACorrectedCaptureNeedsTheLightsVnpCorrectionAndLedSets) {
  WriteMap("m.png", TestMap(4, 4));
  struct Case {
    const char* shows;
    json white;
    const char* error;
  };
  const Case cases[] = {
      {"no \"ВНП\" correction",
       {{"ПГРНП", {{"ramps", {{1, 2, 3, 4, 5, 6, 7, 8}}}, {"map", "m.png"}}}},
       "IP без КНО пока не поддерживается"},
      {"no LED sets", {{"ВНП", {{"ramps", json::array()}, {"map", "m.png"}}}}, "the correction of the light wl has no LED sets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    WriteSettings({{"lights", {{"wl", c.white}}}});
    Cx3 camera(kCameraId, "SN-0001");
    RecordingMaster master;
    camera.setMaster(&master);
    camera.setAutoExposure(false);
    camera.setMode(2);
    camera.scan({Light::White});
    ASSERT_TRUE(master.WaitFor("finished"));
    camera.stop();
    EXPECT_EQ(master.Kinds(), "error finished");
    EXPECT_EQ(master.Errors(), std::vector<std::string>{c.error});
    camera.releaseMaster();
  }
}

TEST_F(Cx3SettingsTest, ASerialThatNamesNoFileNeverReachesTheFileSystem) {
  Cx3 camera(kCameraId, "../SN-0001");
  EXPECT_EQ(camera.settingsPath(), "");
  camera.setMaster(&master_);  // the defaults
  EXPECT_EQ(LightOf(camera, "uv").corrections.at(Cx3::kVnp).ramps.size(), 1u);
  EXPECT_THROW(camera.saveSettings(), std::runtime_error);
  camera.releaseMaster();
  EXPECT_TRUE(std::filesystem::is_empty(settings_dir_));
}

TEST_F(Cx3SettingsTest, CalibrationWritesTheSettingsThatTheNextAttachmentReads) {
  Cx3 camera(kCameraId, "SN-0001");
  camera.setMaster(&master_);
  camera.calibrate();
  ASSERT_TRUE(master_.WaitFor("finished"));
  camera.stop();
  EXPECT_EQ(master_.Errors(), std::vector<std::string>{});

  std::ifstream in(SettingsFile());
  const json document = json::parse(in);
  EXPECT_EQ(document.at("version"), 3);
  EXPECT_EQ(document.at("aegc.detector"), "Peak(S)");
  const json& white = document.at("lights").at("wl");
  EXPECT_EQ(white.at("ПГРНП").at("map"), "settings-SN-0001-map23.png");
  EXPECT_EQ(white.at("ПГРНП").at("ramps"),
            json({{10, 0, 0, 0, 50, 60, 0, 0}, {0, 20, 30, 0, 0, 0, 70, 0}}));
  EXPECT_EQ(white.at("ВНП").at("ramps"), json({{10, 20, 30, 40, 50, 60, 70, 80}}));
  // The settings file and one map per correction, no temporary files left.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(settings_dir_)) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"settings-SN-0001.json", "settings-SN-0001-map32.png",
                                          "settings-SN-0001-map22.png", "settings-SN-0001-map23.png",
                                          "settings-SN-0001-map12.png", "settings-SN-0001-map13.png"}));

  Cx3 again(kCameraId, "SN-0001");
  RecordingMaster other;
  again.setMaster(&other);
  for (const auto& def : camera.lights()) {
    SCOPED_TRACE(def.key);
    for (const auto& [type, correction] : def.corrections) {
      const Cx3::Correction& read = LightOf(again, def.key).corrections.at(type);
      EXPECT_EQ(read.ramps, correction.ramps);
      EXPECT_EQ(read.dimmers, correction.dimmers);
      EXPECT_EQ(read.processor.getRef(), correction.processor.getRef());
      EXPECT_TRUE(SameImage(read.processor.getMap(), correction.processor.getMap()));
    }
  }
  again.releaseMaster();
  camera.releaseMaster();
}

TEST_F(Cx3SettingsTest, CalibrationThatCannotSaveSaysSo) {
  Ostrel::Device::DeviceSettings settings = Ostrel::Device::CurrentDeviceSettings();
  settings.settings_dir = (settings_dir_ / "missing").string();
  Ostrel::Device::SetDeviceSettings(settings);
  Cx3 camera(kCameraId, "SN-0001");
  camera.setMaster(&master_);
  camera.calibrate();
  ASSERT_TRUE(master_.WaitFor("finished"));
  camera.stop();
  ASSERT_EQ(master_.Errors().size(), 1u);
  EXPECT_NE(master_.Errors()[0].find("cannot write"), std::string::npos) << master_.Errors()[0];
  EXPECT_EQ(master_.Kinds(), "error finished");
  camera.releaseMaster();
}

}  // namespace
}  // namespace device_test
