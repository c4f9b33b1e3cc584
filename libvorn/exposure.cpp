#include "libvorn/exposure.h"

#include <algorithm>

#include "libvorn/api_guard.h"
#include "libvorn/commands.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"

namespace vorn {
namespace {

constexpr uint32_t kSlotBase = 0x110;
constexpr uint32_t kAecBase = 0x119;
constexpr uint32_t kAecStatus = 0x11C;
constexpr uint32_t kCoefBase = 0x218;
constexpr uint32_t kCoefCheck = 0x220;
constexpr uint8_t kCoefValid = 0xAA;

// Address of a slot field of the current mode: exposure (offset 0 or 3) or
// gain (2 or 5), by the connection's speed.
uint32_t FieldAddress(const Camera& camera, bool gain) {
  const bool super_speed = camera.DevSpeed >= 4;
  const uint32_t offset = gain ? (super_speed ? 2 : 5) : (super_speed ? 0 : 3);
  return kSlotBase + 16u * static_cast<uint32_t>(ExposureSlot(camera.numLM, camera.mFrameSize, camera.mLightMode)) +
         offset;
}

bool HasExposureCoefficients(const Camera& camera) {
  return (FeatureMask(camera.PIDConCam) & kFeatureExposureCoef) != 0;
}

}  // namespace

int ExposureSlot(uint8_t numLM, int32_t frameSize, int32_t light) {
  const uint8_t sum = static_cast<uint8_t>(numLM * frameSize + (light >= 1 ? light - 1 : 0));
  return sum % 9;
}

int AecLightSlot(int32_t light) { return light >= 1 ? (light - 1) % 3 : 0; }

int32_t SetAECExOn(Camera& target, Camera& mode, const uint8_t* p, int32_t store) {
  if (p == nullptr || p[1] > 1 || p[4] > 3 || p[5] > 3) return KR_BADARG;
  const int32_t light = mode.mLightMode;
  if ((store & 0xFF) && mode.mFrameSize == 0 && light != 0) {
    const uint32_t base = kAecBase + 16u * static_cast<uint32_t>(AecLightSlot(light));
    int32_t r = EepromWriteByte(target, base, p[2]);
    if (r == 0) r = EepromWriteByte(target, base + 1, p[3]);
    if (r == 0) r = EepromWriteByte(target, base + 2, static_cast<uint8_t>(p[5] * 16 + p[4]));
    if (r == 0) r = EepromWriteByte(target, base + 3, static_cast<uint8_t>((p[1] * 16) & 0x10));
    uint8_t status = 0;
    if (r == 0) r = EepromReadByte(target, kAecStatus, &status);
    if (r == 0) r = EepromWriteByte(target, kAecStatus, static_cast<uint8_t>((status & 0x10) + p[0]));
    if (r != 0) return r;
  }
  const int32_t r =
      SendCode(target, 0x70, {{1, p[2]}, {2, p[0]}, {3, p[1]}, {4, p[3]}, {5, p[4]}, {6, p[5]}, {7, p[6]}});
  if (r == 0) mode.AECStatus = p[0];
  return r;
}

int32_t GetAECParamsExOn(Camera& target, Camera& mode, uint8_t* p) {
  if (p == nullptr) return KR_BADARG;
  print_log_msg(LOG_VERBOSE, "GetAECParamsEx DID %d", target.DIDConCam.load());
  const uint32_t base = kAecBase + 16u * static_cast<uint32_t>(AecLightSlot(mode.mLightMode));
  uint8_t byte = 0;
  int32_t r = EepromReadByte(target, base, &p[2]);
  if (r != 0) return r;
  r = EepromReadByte(target, base + 1, &p[3]);
  if (r != 0) return r;
  r = EepromReadByte(target, base + 2, &byte);
  if (r != 0) return r;
  p[4] = byte & 0x0F;
  p[5] = byte >> 4;
  r = EepromReadByte(target, base + 3, &byte);
  if (r != 0) return r;
  p[1] = (byte >> 4) & 1;
  p[0] = mode.AECStatus;
  p[6] = 0;
  if (p[4] > 3) p[4] = 0;
  if (p[5] > 3) p[5] = 0;
  print_log_msg(LOG_VERBOSE, "GetAECParamsEx MType %d PType %d MLevel %d PLevel %d", p[4], p[5], p[2], p[3]);
  return KR_OK;
}

}  // namespace vorn

using namespace vorn;

namespace {

int32_t SetSlotValue(int32_t did, int32_t value, int32_t store, bool gain) {
  int32_t code = KR_OK;
  std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
  if (!camera) return code;
  const int32_t v = std::clamp(value, 0, gain ? 255 : kMaxExposure);
  if ((store & 0xFF) && camera->mLightMode != 0) {
    const uint32_t address = FieldAddress(*camera, gain);
    int32_t r;
    if (gain) {
      print_log_msg(LOG_VERBOSE, "SetGain %d", v);
      r = EepromWriteByte(*camera, address, static_cast<uint8_t>(v));
    } else {
      print_log_msg(LOG_VERBOSE, "SetExposition %d Hi %d Low %d", v, v / 256, v % 256);
      r = EepromWriteByte(*camera, address, static_cast<uint8_t>(v % 256));
      if (r == 0) r = EepromWriteByte(*camera, address + 1, static_cast<uint8_t>(v / 256));
    }
    if (r != 0) return r;
  }
  if (gain) return SendCode(*camera, 0x51, {{1, 0x02}, {4, static_cast<uint8_t>(v)}});
  return SendCode(*camera, 0x51, {{1, 0x01}, {2, 0}, {3, static_cast<uint8_t>(v / 256)}, {4, static_cast<uint8_t>(v % 256)}});
}

}  // namespace

extern "C" {

int32_t SetExposition(int32_t did, int32_t value, int32_t store) {
  return VORN_GUARDED(KR_FAILED, { return SetSlotValue(did, value, store, false); });
}

int32_t SetGlobalGain(int32_t did, int32_t gain, int32_t store) {
  return VORN_GUARDED(KR_FAILED, { return SetSlotValue(did, gain, store, true); });
}

int32_t GetExposition(int32_t did, int32_t* value) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (value == nullptr) return KR_BADARG;
    print_log_msg(LOG_VERBOSE, "GetExposition DID %d", did);
    const uint32_t address = FieldAddress(*camera, false);
    uint8_t low = 0, high = 0;
    int32_t r = EepromReadByte(*camera, address, &low);
    if (r == 0) r = EepromReadByte(*camera, address + 1, &high);
    if (r != 0) return r;
    const int32_t v = high * 256 + low;
    print_log_msg(LOG_VERBOSE, "GetExposition %d Hi %d Low %d", v, high, low);
    *value = std::min(v, kMaxExposure);
    return KR_OK;
  });
}

int32_t GetGlobalGain(int32_t did, int32_t* gain) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (gain == nullptr) return KR_BADARG;
    print_log_msg(LOG_VERBOSE, "GetGlobalGain DID %d", did);
    uint8_t byte = 0;
    const int32_t r = EepromReadByte(*camera, FieldAddress(*camera, true), &byte);
    if (r != 0) return r;
    print_log_msg(LOG_VERBOSE, "GetGlobalGain %d Data %d", byte, byte);
    *gain = byte;
    return KR_OK;
  });
}

int32_t SetAECEx(int32_t did, int32_t slot, const uint8_t params[7], int32_t store) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> target = CommandTarget(did, &code);
    if (!target) return code;
    std::shared_ptr<Camera> mode = CameraAt(slot);
    if (!mode) return KR_BADARG;
    return SetAECExOn(*target, *mode, params, store);
  });
}

int32_t SetAEC(int32_t did, const uint8_t params[7], int32_t store) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    return SetAECExOn(*camera, *camera, params, store);
  });
}

int32_t GetAECParamsEx(int32_t did, int32_t slot, uint8_t params[7]) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> target = CommandTarget(did, &code);
    if (!target) return code;
    std::shared_ptr<Camera> mode = CameraAt(slot);
    if (!mode) return KR_BADARG;
    return GetAECParamsExOn(*target, *mode, params);
  });
}

int32_t GetAECParams(int32_t did, uint8_t params[7]) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    print_log_msg(LOG_VERBOSE, "GetAECParams DID %d", did);
    return GetAECParamsExOn(*camera, *camera, params);
  });
}

int32_t CheckAEC(int32_t did, uint8_t* level, uint8_t* real, uint32_t* exposure, int32_t* gain) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    print_log_msg(LOG_VERBOSE, "CheckAEC DID %d", did);
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = CommandTarget(did, &code);
    if (!camera) return code;
    if (level == nullptr || real == nullptr || exposure == nullptr || gain == nullptr) return KR_BADARG;
    uint8_t reply[kBlockSize];
    const int32_t r = SendCode(*camera, 0x77, {}, reply);
    if (r != 0) return r;
    *level = reply[1];
    *real = reply[2];
    *exposure = std::min<uint32_t>(reply[3] * 256u + reply[4], kMaxExposure);
    *gain = reply[5];
    print_log_msg(LOG_VERBOSE, "CheckAEC done Lev %d RealAec %d Exp %d Gain %d", *level, *real,
                  static_cast<int>(*exposure), *gain);
    return KR_OK;
  });
}

int32_t SetExpCoef(int32_t did, const uint8_t values[16], int32_t store) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (!HasExposureCoefficients(*camera)) return KR_REFUSED;
    if (values == nullptr) return KR_BADARG;
    uint8_t packed[8];
    for (int i = 0; i < 8; ++i)
      packed[i] = static_cast<uint8_t>((values[2 * i] & 0x0F) | (values[2 * i + 1] & 0x0F) << 4);
    if (store & 0xFF) {
      // The check byte goes last: an interrupted update reads as no coefficients.
      int32_t r = EepromWriteByte(*camera, kCoefCheck, 0xFF);
      for (uint32_t i = 0; r == 0 && i < 8; ++i) r = EepromWriteByte(*camera, kCoefBase + i, packed[i]);
      if (r == 0) r = EepromWriteByte(*camera, kCoefCheck, kCoefValid);
      if (r != 0) return r;
    }
    return SendCode(*camera, 0x71,
                    {{1, 0x01}, {3, packed[0]}, {4, packed[1]}, {5, packed[2]}, {6, packed[3]}, {7, packed[4]},
                     {8, packed[5]}, {9, packed[6]}, {10, packed[7]}});
  });
}

int32_t GetExpCoef(int32_t did, uint8_t values[16]) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (!HasExposureCoefficients(*camera)) return KR_REFUSED;
    if (values == nullptr) return KR_BADARG;
    uint8_t check = 0;
    int32_t r = EepromReadByte(*camera, kCoefCheck, &check);
    if (r != 0) return r;
    if (check != kCoefValid) {
      for (int i = 0; i < 16; ++i) values[i] = 1;
      return KR_OK;
    }
    for (uint32_t i = 0; i < 8; ++i) {
      uint8_t byte = 0;
      r = EepromReadByte(*camera, kCoefBase + i, &byte);
      if (r != 0) return r;
      values[2 * i] = byte & 0x0F;
      values[2 * i + 1] = byte >> 4;
    }
    return KR_OK;
  });
}

}  // extern "C"
