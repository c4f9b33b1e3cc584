#include "libvorn/qvr_compens_helper.h"

#include <cstring>
#include <stdexcept>

#include "libvorn/api_guard.h"
#include "libvorn/eeprom.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"
#include "libvorn/ostrel/image.h"

using Ostrel::Image;
using Ostrel::Light;
using Ostrel::PixelFormat;

namespace {

constexpr size_t kEepromCache = 262144;
constexpr uint16_t kBlankMapLevel = 256;

// The camera's EEPROM for writing the calibration: a failed page ends the
// write with an exception, so that the block header is not written over
// records that did not reach the camera.
class CheckedCX3Eeprom : public CX3Eeprom {
 public:
  using CX3Eeprom::CX3Eeprom;
  void Write(size_t pos, const uint8_t* data, size_t len) override {
    CX3Eeprom::Write(pos, data, len);
    if (LastError() != 0) throw std::runtime_error("EEPROM write failed");
  }
};

Ostrel::MemBuf ErasedCache() {
  Ostrel::MemBuf cache(kEepromCache);
  std::memset(cache.data(), 0xFF, cache.size());
  return cache;
}

// The light of a light mode: 1 to 3, else 0 (which has no processor).
Light LightOf(int32_t mode) { return mode >= 1 && mode <= 3 ? static_cast<Light>(mode) : Light{0}; }

}  // namespace

QVRCompensHelper::QVRCompensHelper(int width, int height, uint8_t blackLevel, uint8_t pattern) {
  setPixelFormat(pattern);
  typesByLight = {{Light::IR, {kType}}, {Light::White, {kType}}, {Light::UV, {kType}}};
  if (width < 0 || height < 0) throw std::invalid_argument("QVRCompensHelper: negative frame size");
  Image blank(static_cast<size_t>(width), static_cast<size_t>(height), PixelFormat::Gray16);
  uint8_t* p = blank.data();
  for (size_t i = 0; i + 1 < blank.size(); i += 2) {
    p[i] = static_cast<uint8_t>(kBlankMapLevel & 0xFF);
    p[i + 1] = static_cast<uint8_t>(kBlankMapLevel >> 8);
  }
  for (const auto& [light, types] : typesByLight)
    for (const Ostrel::QELA::Type type : types) {
      Ostrel::QELA::IP& ip = processors[light][type];
      ip.setBlackLevel(blackLevel);
      ip.setMap(blank);
    }
}

void QVRCompensHelper::setPixelFormat(uint8_t pattern) {
  switch (pattern) {
    case 0xC1: pixelFormat = PixelFormat::BayerRG8; break;
    case 0xC2: pixelFormat = PixelFormat::BayerGR8; break;
    case 0xC3: pixelFormat = PixelFormat::BayerGB8; break;
    case 0xC4: pixelFormat = PixelFormat::BayerBG8; break;
    default: break;
  }
}

void QVRCompensHelper::compensateImg(Light light, uint8_t* frame, size_t width, size_t height) {
  Ostrel::QELA::IP ip = GetQelaIp(light, kType);  // a copy: the helper's own stays as it is
  const Image view(width, height, pixelFormat, frame);
  ip.start();
  ip.next(view);
  Image out;
  ip.finish(out);
  if (out.size() == view.size()) std::memcpy(frame, out.data(), out.size());
}

void QVRCompensHelper::createMap(Light light, uint8_t* frame, size_t width, size_t height) {
  Ostrel::QELA::IP& ip = GetQelaIp(light, kType);
  const Image view(width, height, pixelFormat, frame);
  ip.start();
  ip.next(view);
  ip.createMap();
  dirty[light][kType] = true;
}

std::vector<uint32_t> QVRCompensHelper::GetLightPatterns(Light, Ostrel::QELA::Type) const { return {0}; }

Ostrel::QELA::Serializer QVRCompensHelper::GetSerializer(unsigned long, Light light, Ostrel::QELA::Type type) {
  Ostrel::QELA::Serializer s;
  s.ipType = 1;
  s.light = light;
  s.qelaType = type;
  s.mapWidth = 88;
  s.mapHeight = 44;
  s.bandWidth = 44;
  s.bandHeight = 88;
  s.bandTopPercent = 68;
  s.bandHeightPercent = 32;
  return s;
}

namespace vorn {

int32_t initQVRComp(Camera& camera) {
  if (!camera.qvrComp) {
    const int32_t w = camera.HorRes, h = camera.VertRes - 2;
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return KR_BADARG;
    camera.qvrComp = std::make_shared<QVRCompensHelper>(w, h, camera.WBBlackLevel, camera.PatternType);
  }
  QVRCompensHelper& helper = *camera.qvrComp;
  if (helper.settingsLoaded) return KR_OK;
  try {
    CX3Eeprom eeprom(camera.DIDConCam, ErasedCache());
    helper.ReadSettings(&eeprom);
  } catch (const std::exception& e) {
    // No calibration (erased block, another layout, a bad record): the
    // processors keep the maps they had.
    print_log_msg(LOG_INFO, "initQVRComp DID: %d no maps from the EEPROM: %s", camera.DIDConCam.load(), e.what());
  }
  helper.settingsLoaded = true;
  return KR_OK;
}

int32_t CalibrateQvrMode(const std::shared_ptr<Camera>& camera, int32_t did) {
  const Light light = LightOf(camera->mLightMode);
  if (light == Light{0}) return KR_BADARG;
  const int32_t w = camera->HorRes, h = camera->VertRes - 2;
  if (w <= 0 || h <= 0) return KR_BADARG;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h));
  const int32_t captured = ItfCaptureFrame(did, frame.data(), 0);
  if (captured != 0) return captured;
  const int32_t r = initQVRComp(*camera);
  if (r != 0) return r;
  try {
    camera->qvrComp->createMap(light, frame.data(), static_cast<size_t>(w), static_cast<size_t>(h));
  } catch (const std::invalid_argument& e) {
    print_log_msg(LOG_ERROR, "CalibrateCurMode DID: %d %s", did, e.what());
    return KR_BADARG;
  } catch (const std::out_of_range& e) {
    print_log_msg(LOG_ERROR, "CalibrateCurMode DID: %d %s", did, e.what());
    return KR_BADARG;
  }
  camera->qvrComp->settingsLoaded = true;
  return KR_OK;
}

void CompensateQvrFrame(Camera& camera, uint8_t* frame) {
  const Light light = LightOf(camera.mLightMode);
  if (light == Light{0}) return;
  if (initQVRComp(camera) != 0) return;
  const int32_t w = camera.HorRes, h = camera.VertRes - 2;
  try {
    camera.qvrComp->compensateImg(light, frame, static_cast<size_t>(w), static_cast<size_t>(h));
  } catch (const std::exception& e) {
    print_log_msg(LOG_ERROR, "GetImageLive DID: %d compensation skipped: %s", camera.DIDConCam.load(), e.what());
  }
}

}  // namespace vorn

using namespace vorn;

extern "C" int32_t WriteIPCalibrationToEEPROM(int32_t did) {
  return VORN_GUARDED(KR_FAILED, {
    if (AccessLevel < kAccessFactory) return -1;
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    std::lock_guard<std::mutex> guard(camera->compens_lock);
    if (!camera->imgProcessorSupported || !camera->qvrComp) return KR_REFUSED;
    CheckedCX3Eeprom eeprom(did, ErasedCache());
    try {
      camera->qvrComp->WriteSettings(&eeprom);
    } catch (const std::exception& e) {
      print_log_msg(LOG_ERROR, "WriteIPCalibrationToEEPROM DID: %d %s", did, e.what());
      return eeprom.LastError() != 0 ? eeprom.LastError() : KR_FAILED;
    }
    return KR_OK;
  });
}
