// The camera scanner's light definitions, its correction settings file and
// the calibration that measures the correction maps.

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "libvorn/libvorn.h"
#include "libvorn/ostrel/utils.h"
#include "pellix/device/cx3.h"
#include "pellix/device/device_settings.h"
#include "pellix/device/map_file.h"

namespace Ostrel::Device {
namespace {

using json = nlohmann::json;
using Eight = std::array<float, 8>;

constexpr Eight kAll = {1, 1, 1, 1, 1, 1, 1, 1};
// The two "ПГРНП" sets switch disjoint groups of LEDs (1, 5, 6 and 2, 3, 7),
// so that each burst sees the reflections of the other group's LEDs.
constexpr Eight kGroupA = {1, 0, 0, 0, 1, 1, 0, 0};
constexpr Eight kGroupB = {0, 1, 1, 0, 0, 0, 1, 0};

Cx3::Correction WithDimmers(std::initializer_list<Eight> dimmers) {
  Cx3::Correction correction;
  correction.dimmers.assign(dimmers);
  return correction;
}

// The LED set that a dimmer makes of a base set: the integer part of each
// product, kept within a byte.
std::array<uint8_t, 8> Dim(const std::array<uint8_t, 8>& base, const Eight& dimmer) {
  std::array<uint8_t, 8> set{};
  for (size_t i = 0; i < 8; ++i) {
    const float product = static_cast<float>(base[i]) * dimmer[i];
    set[i] = std::isnan(product) ? 0 : static_cast<uint8_t>(std::clamp(product, 0.0f, 255.0f));
  }
  return set;
}

// The blur radius reaches the map creation through the process environment,
// so setting it and creating a map must not interleave between threads.
std::mutex& BlurMutex() {
  static std::mutex mutex;
  return mutex;
}

void CreateMapWithBlur(QELA::IP& processor, int32_t blur) {
  std::lock_guard<std::mutex> lock(BlurMutex());
  ::setenv("KR_QELA_HORIZONTAL_BLUR", std::to_string(blur).c_str(), 1);
  processor.createMap();
}

// Raises the JSON library's own error for an element that is not an array;
// an array is read by index, so a short one raises its index error.
void RequireArray(const json& row) {
  if (!row.is_array()) (void)row.get<std::vector<json>>();
}

Eight ReadDimmer(const json& row) {
  RequireArray(row);
  Eight out{};
  for (size_t i = 0; i < 8; ++i) out[i] = row.at(i).get<float>();
  return out;
}

uint8_t ReadByte(const json& value, const char* what) {
  const double number = value.get<double>();
  if (!(number >= 0 && number < 256)) throw std::out_of_range(fmt::format("{} {} is out of range", what, number));
  return static_cast<uint8_t>(number);
}

std::array<uint8_t, 8> ReadRamp(const json& row) {
  RequireArray(row);
  std::array<uint8_t, 8> out{};
  for (size_t i = 0; i < 8; ++i) out[i] = ReadByte(row.at(i), "ramp value");
  return out;
}

// A serial from the camera names files only when it is a plain file name.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::filesystem::path SettingsFolder() {
  const std::string folder = CurrentDeviceSettings().settings_dir;
  return folder.empty() ? std::filesystem::path() : std::filesystem::path(folder);
}

}  // namespace

const std::map<QELA::Type, std::string> Cx3::correctionNames = {
    {kOff, "Отключено"},
    {kVnp, "ВНП"},
    {kPgrnp, "ПГРНП"},
};

const std::vector<Cx3::LightDef>& Cx3::defaultLights() {
  static const std::vector<LightDef> lights = {
      {3, "LM3 (УФ)", "uv", Light::UV, {{kVnp, WithDimmers({kAll})}}},
      {2, "LM2 (БС)", "wl", Light::White, {{kVnp, WithDimmers({kAll})}, {kPgrnp, WithDimmers({kGroupA, kGroupB})}}},
      {1, "LM1 (ИК)", "ir", Light::IR, {{kVnp, WithDimmers({kAll})}, {kPgrnp, WithDimmers({kGroupA, kGroupB})}}},
  };
  return lights;
}

std::string Cx3::settingsPath() const {
  if (!PlainFileName(serial_)) return "";
  return (SettingsFolder() / fmt::format("settings-{}.json", serial_)).string();
}

std::array<uint8_t, 8> Cx3::baseLedSet(Light light) {
  std::array<uint8_t, 8> base{};
  if (light == Light::UV) {
    base.fill(255);
    return base;
  }
  const int32_t result = GetLightSet(device_id_, base.data());
  if (result != 0) throw std::runtime_error(fmt::format("GetLightSet return {}", result));
  return base;
}

bool Cx3::loadSettings() {
  const std::string path = settingsPath();
  if (path.empty()) {
    LOG(ERROR) << "the camera serial \"" << serial_ << "\" names no settings file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  json document;
  try {
    document = json::parse(in);
  } catch (const json::parse_error& e) {
    LOG(ERROR) << "the settings file " << path << " is not valid JSON: " << e.what();
    return false;
  }
  if (!document.is_object() || !document.contains("lights")) return true;
  for (const auto& light_item : document.at("lights").items()) {
    const std::string key = light_item.key();
    const json& light_object = light_item.value();
    auto def = std::find_if(lights_.begin(), lights_.end(), [&](const LightDef& d) { return key == d.key; });
    if (def == lights_.end()) throw std::out_of_range("Неизвестный тип осветителя");
    def->corrections.clear();
    for (const auto& correction_item : light_object.items()) {
      const std::string correction_name = correction_item.key();
      const json& object = correction_item.value();
      auto named = std::find_if(correctionNames.begin(), correctionNames.end(),
                                [&](const auto& entry) { return entry.second == correction_name; });
      if (named == correctionNames.end()) throw std::out_of_range("Неизвестный тип алгоритма КНО");
      Correction& correction = def->corrections[named->first];
      correction.processor.setBlackLevel(object.contains("black_level") ? ReadByte(object.at("black_level"), "black_level")
                                                                        : uint8_t{2});
      if (object.contains("dimmers")) {
        for (const json& row : object.at("dimmers")) correction.dimmers.push_back(ReadDimmer(row));
      }
      if (object.contains("ramps")) {
        for (const json& row : object.at("ramps")) correction.ramps.push_back(ReadRamp(row));
      } else {
        const std::array<uint8_t, 8> base = ReadRamp(light_object.at("ВНП").at("ramps").at(0));
        for (const Eight& dimmer : correction.dimmers) correction.ramps.push_back(Dim(base, dimmer));
      }
      const std::string map = object.value("map", std::string("nonfound"));
      const std::filesystem::path map_path(map);
      correction.processor.setMap(
          ReadMapFile(map_path.is_absolute() ? map : (SettingsFolder() / map_path).string()));
    }
  }
  return true;
}

void Cx3::applyDefaultCorrections() {
  Image map = newImage(PixelFormat::Gray16);
  map.fill(2);  // every sample 514: a flat map
  for (LightDef& def : lights_) {
    selectLightMode(def.mode);
    const std::array<uint8_t, 8> base = baseLedSet(def.light);
    for (auto& [type, correction] : def.corrections) {
      correction.processor.setBlackLevel(2);
      correction.processor.setDebug(false);
      correction.processor.start();
      correction.processor.setMap(map);
      correction.ramps.clear();
      for (const Eight& dimmer : correction.dimmers) correction.ramps.push_back(Dim(base, dimmer));
    }
  }
}

void Cx3::saveSettings() {
  const std::string path = settingsPath();
  if (path.empty()) throw std::runtime_error("the camera serial \"" + serial_ + "\" names no settings file");
  json lights = json::object();
  for (const LightDef& def : lights_) {
    json light = json::object();
    for (const auto& [type, correction] : def.corrections) {
      const std::string map = fmt::format("settings-{}-map{}{}.png", serial_, static_cast<uint32_t>(def.light),
                                          static_cast<uint32_t>(type));
      WriteMapFile(correction.processor.getMap(), (SettingsFolder() / map).string());
      json dimmers = json::array();
      for (const Eight& dimmer : correction.dimmers) dimmers.push_back(dimmer);
      json ramps = json::array();
      for (const auto& ramp : correction.ramps) ramps.push_back(ramp);
      light[correctionNames.at(type)] = {{"black_level", correction.processor.getBlackLevel()},
                                         {"ref", correction.processor.getRef()},
                                         {"map", map},
                                         {"dimmers", dimmers},
                                         {"ramps", ramps}};
    }
    lights[def.key] = light;
  }
  const json document = {{"version", 3}, {"aegc.detector", "Peak(S)"}, {"lights", lights}};
  const std::string text = document.dump(4);
  if (!Utils::ReplaceFile(path, text.data(), text.size())) {
    throw std::runtime_error("cannot write the settings file " + path);
  }
}

void Cx3::calibration(const CaptureWorker::StopFuture& stop) {
  try {
    selectFrameSizeMode(0);
    Image image = newFrameImage();
    for (LightDef& def : lights_) {
      if (static_cast<uint32_t>(def.light) == 0) continue;
      selectLightMode(def.mode);
      setExposureDetector(1, 1);
      waitExposureSettled(stop, image, nullptr);
      std::array<uint8_t, 8> base{};
      bool have_base = false;
      if (auto vnp = def.corrections.find(kVnp); vnp != def.corrections.end()) {
        QELA::IP& processor = vnp->second.processor;
        processor.setBlackLevel(2);
        processor.setDebug(false);
        processor.start();
        processor.next(image);
        CreateMapWithBlur(processor, blur_size_);
        base = baseLedSet(def.light);
        have_base = true;
        vnp->second.ramps = {base};
      }
      if (auto pgrnp = def.corrections.find(kPgrnp); pgrnp != def.corrections.end()) {
        setExposureDetector(128, 0);
        // A light without "ВНП" takes the camera's own LED set as the base.
        if (!have_base) base = baseLedSet(def.light);
        Correction& correction = pgrnp->second;
        correction.ramps.clear();
        correction.processor.setBlackLevel(2);
        correction.processor.setDebug(false);
        correction.processor.start();
        for (const Eight& dimmer : correction.dimmers) {
          const std::array<uint8_t, 8> set = Dim(base, dimmer);
          correction.ramps.push_back(set);
          setLedsBrightness(set.data());
          captureBurst(image);
          correction.processor.next(image);
        }
        CreateMapWithBlur(correction.processor, blur_size_);
      }
    }
    saveSettings();
  } catch (const std::exception& e) {
    LOG(ERROR) << "calibration failed: " << e.what();
    report(e.what());
  } catch (...) {
    LOG(ERROR) << "calibration failed";
    report("unknown error");
  }
  selectLightMode(0);
  finish();
  stop.wait();
}

}  // namespace Ostrel::Device
