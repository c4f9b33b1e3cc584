// The camera scanner's light definitions, its correction settings file and
// the calibration that measures the correction maps.

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_emitter.h"
#include "common/json_node.h"
#include "libvorn/libvorn.h"
#include "libvorn/ostrel/utils.h"
#include "pellix/device/cx3.h"
#include "pellix/device/device_settings.h"
#include "pellix/device/map_file.h"

namespace Ostrel::Device {
namespace {

using qz::yajl::Node;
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

// The settings file is read by the rules of the JSON library it was first
// written with: an object's members in the order of their names, a name
// given twice meaning its last value, booleans read as the numbers 0 and 1,
// and failures named as that library names them (after the value's path).

const char* TypeName(const Node& value) {
  if (value.IsNull()) return "null";
  if (value.IsObject()) return "object";
  if (value.IsArray()) return "array";
  if (value.IsString()) return "string";
  if (value.IsBool()) return "boolean";
  return "number";
}

// The members by name, the last of a repeated name.
std::map<std::string, Node> Members(const Node& object) {
  std::map<std::string, Node> members;
  for (size_t i = 0; i < object.Length(); ++i) {
    const Node member = object.At(i);
    members.insert_or_assign(member.GetName(), member);
  }
  return members;
}

// The members of what should be an object; null and an empty array have
// none, and anything else names only unknown members.
std::map<std::string, Node> Items(const Node& value, const char* unknown) {
  if (value.IsObject()) return Members(value);
  if (value.IsNull() || (value.IsArray() && value.Length() == 0)) return {};
  throw std::out_of_range(unknown);
}

// The values a loop over the value sees: an array's elements, an object's
// member values, nothing for null, the value itself otherwise.
std::vector<Node> Values(const Node& value) {
  std::vector<Node> values;
  if (value.IsArray()) {
    for (size_t i = 0; i < value.Length(); ++i) values.push_back(value.At(i));
  } else if (value.IsObject()) {
    for (const auto& [name, member] : Members(value)) values.push_back(member);
  } else if (!value.IsNull()) {
    values.push_back(value);
  }
  return values;
}

bool Has(const Node& object, const std::string& key) {
  return object.IsObject() && Members(object).count(key) > 0;
}

Node At(const Node& object, const std::string& key) {
  if (!object.IsObject()) object.ThrowError(std::string("cannot use at() with ") + TypeName(object));
  const std::map<std::string, Node> members = Members(object);
  const auto found = members.find(key);
  if (found == members.end()) object.ThrowError("key '" + key + "' not found");
  return found->second;
}

Node At(const Node& array, size_t index) {
  if (!array.IsArray()) array.ThrowError(std::string("cannot use at() with ") + TypeName(array));
  if (index >= array.Length()) array.ThrowError("array index " + std::to_string(index) + " is out of range");
  return array.At(index);
}

double Number(const Node& value) {
  if (value.IsBool()) return value.AsBool() ? 1 : 0;
  if (!value.IsNumber()) value.ThrowError(std::string("type must be number, but is ") + TypeName(value));
  return value.AsDouble();
}

void RequireArray(const Node& row) {
  if (!row.IsArray()) row.ThrowError(std::string("type must be array, but is ") + TypeName(row));
}

Eight ReadDimmer(const Node& row) {
  RequireArray(row);
  Eight out{};
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<float>(Number(At(row, i)));
  return out;
}

uint8_t ReadByte(const Node& value, const char* what) {
  const double number = Number(value);
  if (!(number >= 0 && number < 256)) throw std::out_of_range(fmt::format("{} {} is out of range", what, number));
  return static_cast<uint8_t>(number);
}

std::array<uint8_t, 8> ReadRamp(const Node& row) {
  RequireArray(row);
  std::array<uint8_t, 8> out{};
  for (size_t i = 0; i < 8; ++i) out[i] = ReadByte(At(row, i), "ramp value");
  return out;
}

std::string MapName(const Node& object) {
  if (!object.IsObject()) object.ThrowError(std::string("cannot use value() with ") + TypeName(object));
  const std::map<std::string, Node> members = Members(object);
  const auto found = members.find("map");
  if (found == members.end()) return "nonfound";
  if (!found->second.IsString()) {
    found->second.ThrowError(std::string("type must be string, but is ") + TypeName(found->second));
  }
  return found->second.AsString();
}

// Parses the settings text; false when it is no JSON text at all. A text
// that is one JSON value but no object or array reads as holding no lights.
bool ParseSettings(const std::string& text, const std::string& name, qz::yajl::Document& document, bool& empty,
                   std::string& error) {
  // A leading byte order mark is not part of the text.
  const std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
  empty = false;
  try {
    document.Parse(body, name);
    return true;
  } catch (const std::invalid_argument&) {
    const qz::yajl::ParsedDocument* parsed = document.Parsed();
    error = parsed != nullptr ? fmt::format("{} at line {}, column {}", parsed->ErrorMessage(), parsed->ErrorLine(),
                                            parsed->ErrorColumn())
                              : "unreadable";
  }
  try {
    const qz::yajl::Document wrapped("[" + body + "]", name);
    if (Node(wrapped).Length() == 1) {
      empty = true;
      return true;
    }
  } catch (const std::invalid_argument&) {
  }
  return false;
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
  std::ostringstream text;
  text << in.rdbuf();
  qz::yajl::Document document;
  bool empty = false;
  std::string error;
  if (!ParseSettings(text.str(), std::filesystem::path(path).filename().string(), document, empty, error)) {
    LOG(ERROR) << "the settings file " << path << " is not valid JSON: " << error;
    return false;
  }
  if (empty) return true;
  const Node root(document);
  if (!Has(root, "lights")) return true;
  for (const auto& [key, light_object] : Items(At(root, "lights"), "Неизвестный тип осветителя")) {
    auto def = std::find_if(lights_.begin(), lights_.end(), [&](const LightDef& d) { return key == d.key; });
    if (def == lights_.end()) throw std::out_of_range("Неизвестный тип осветителя");
    def->corrections.clear();
    for (const auto& [correction_name, object] : Items(light_object, "Неизвестный тип алгоритма КНО")) {
      auto named = std::find_if(correctionNames.begin(), correctionNames.end(),
                                [&](const auto& entry) { return entry.second == correction_name; });
      if (named == correctionNames.end()) throw std::out_of_range("Неизвестный тип алгоритма КНО");
      Correction& correction = def->corrections[named->first];
      correction.processor.setBlackLevel(Has(object, "black_level") ? ReadByte(At(object, "black_level"), "black_level")
                                                                     : uint8_t{2});
      if (Has(object, "dimmers")) {
        for (const Node& row : Values(At(object, "dimmers"))) correction.dimmers.push_back(ReadDimmer(row));
      }
      if (Has(object, "ramps")) {
        for (const Node& row : Values(At(object, "ramps"))) correction.ramps.push_back(ReadRamp(row));
      } else {
        const std::array<uint8_t, 8> base = ReadRamp(At(At(At(light_object, "ВНП"), "ramps"), 0));
        for (const Eight& dimmer : correction.dimmers) correction.ramps.push_back(Dim(base, dimmer));
      }
      const std::string map = MapName(object);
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
  // Members in the order of their names, as the file has always been
  // written; the dimmers' floats exactly, so that they read back unchanged.
  std::map<std::string, const LightDef*> lights;
  for (const LightDef& def : lights_) lights[def.key] = &def;
  std::string text;
  {
    qz::yajl::Emitter emitter(&text, qz::yajl::Form::kIndented);
    qz::yajl::Emitter::ScopedObject root(emitter);
    emitter.Field("aegc.detector", "Peak(S)");
    emitter.Key("lights");
    {
      qz::yajl::Emitter::ScopedObject lights_object(emitter);
      for (const auto& [key, def] : lights) {
        std::map<std::string, std::pair<QELA::Type, const Correction*>> corrections;
        for (const auto& [type, correction] : def->corrections) {
          corrections[correctionNames.at(type)] = {type, &correction};
        }
        emitter.Key(key);
        qz::yajl::Emitter::ScopedObject light(emitter);
        for (const auto& [name, entry] : corrections) {
          const auto [type, correction] = entry;
          const std::string map = fmt::format("settings-{}-map{}{}.png", serial_, static_cast<uint32_t>(def->light),
                                              static_cast<uint32_t>(type));
          WriteMapFile(correction->processor.getMap(), (SettingsFolder() / map).string());
          emitter.Key(name);
          qz::yajl::Emitter::ScopedObject object(emitter);
          emitter.Field("black_level", static_cast<int>(correction->processor.getBlackLevel()));
          emitter.Key("dimmers");
          {
            qz::yajl::Emitter::ScopedArray dimmers(emitter);
            for (const Eight& dimmer : correction->dimmers) {
              qz::yajl::Emitter::ScopedArray row(emitter);
              for (const float factor : dimmer) emitter.Double(static_cast<double>(factor));
            }
          }
          emitter.Field("map", map);
          emitter.Key("ramps");
          {
            qz::yajl::Emitter::ScopedArray ramps(emitter);
            for (const auto& ramp : correction->ramps) {
              qz::yajl::Emitter::ScopedArray row(emitter);
              for (const uint8_t value : ramp) emitter.Int(value);
            }
          }
          emitter.Field("ref", static_cast<int>(correction->processor.getRef()));
        }
      }
    }
    emitter.Field("version", 3);
  }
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
