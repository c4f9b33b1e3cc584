#include "libvorn/lights.h"

#include <algorithm>

#include "libvorn/api_guard.h"
#include "libvorn/capture_thread.h"
#include "libvorn/commands.h"
#include "libvorn/cyusb.h"
#include "libvorn/frame_geometry.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"

namespace vorn {
namespace {

constexpr uint32_t kLedSetLight1 = 0x1D8;
constexpr uint32_t kLedSetLight2 = 0x1F8;
constexpr uint32_t kFlipAddress = 0x118;
constexpr uint32_t kColumnOffsetAddress = 0x11D;
constexpr uint32_t kRowOffsetAddress = 0x11E;
constexpr uint32_t kMasterModeAddress = 0x10F;

bool BrightnessMode(const Camera& camera) { return camera.mLightMode == 1 || camera.mLightMode == 2; }
uint32_t LedSetBase(const Camera& camera) { return camera.mLightMode == 1 ? kLedSetLight1 : kLedSetLight2; }

int32_t SetFlip(int32_t did, int32_t on, int32_t store, bool vertical) {
  int32_t code = KR_OK;
  std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
  if (!camera) return code;
  if (!(FeatureMask(camera->PIDConCam) & kFeatureFlips)) return KR_REFUSED;
  const uint8_t wanted = (on & 0xFF) != 0 ? 1 : 0;
  const uint8_t flip = vertical ? static_cast<uint8_t>(camera->HFlip + 2 * wanted)
                                : static_cast<uint8_t>(wanted + (camera->VFlip ? 2 : 0));
  print_log_msg(LOG_VERBOSE, vertical ? "SetVFlip DID %d" : "SetHFlip DID %d", did);
  if (store & 0xFF) {
    print_log_msg(LOG_VERBOSE, vertical ? "SetVFlip EEPROM val %d" : "SetHFlip EEPROM val %d", flip);
    const int32_t r = EepromWriteByte(*camera, kFlipAddress, flip);
    if (r != 0) return r;
  }
  int32_t r = SendCode(*camera, 0x51, {{1, 0x05}, {4, flip}});
  if (r != 0) return r;
  uint8_t reply[kBlockSize];
  r = SendCode(*camera, 0x45, {}, reply);
  if (r == 0) {
    (vertical ? camera->VFlip : camera->HFlip) = wanted;
    camera->PatternType = reply[13];
  }
  return r;
}

int32_t GetFlip(int32_t did, bool vertical) {
  if (!DevIsLoaded) return 0;
  std::shared_ptr<Camera> camera = FindCamera(did);
  if (!camera || !(FeatureMask(camera->PIDConCam) & kFeatureFlips)) return 0;
  const int32_t flag = vertical ? camera->VFlip : camera->HFlip;
  print_log_msg(LOG_VERBOSE, vertical ? "GetVFlip DID %d VFlip %d" : "GetHFlip DID %d HFlip %d", did, flag);
  return flag;
}

int32_t SetOffset(int32_t did, int32_t offset, int32_t store, uint32_t address, uint8_t selector, bool log) {
  int32_t code = KR_OK;
  std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
  if (!camera) return code;
  if (store & 0xFF) {
    if (log) print_log_msg(LOG_VERBOSE, "SetRO %d", offset);
    const int32_t r = EepromWriteByte(*camera, address, static_cast<uint8_t>(offset));
    if (r != 0) return r;
  }
  return SendCode(*camera, 0x51, {{1, selector}, {4, static_cast<uint8_t>(offset)}});
}

}  // namespace

uint8_t LedSetOf(int32_t light) { return light == 2 ? 1 : light == 3 ? 2 : 0; }

int32_t SetLedExOn(Camera& camera, int32_t selector, int32_t value) {
  return SendCode(camera, 0x2C, {{1, static_cast<uint8_t>(selector)}, {3, static_cast<uint8_t>(value)}});
}

int32_t SetAutoWhiteBalanceOn(Camera& camera, int32_t on) {
  if (!(FeatureMask(camera.PIDConCam) & kFeatureAutoWhiteBalance)) return KR_REFUSED;
  return SendCode(camera, 0x52, {{1, 0x01}, {3, static_cast<uint8_t>(on)}});
}

int32_t SetCOMBOn(const std::shared_ptr<Camera>& camera, int32_t mode, int32_t light) {
  // A thread that does not confirm keeps its stop request, so that it ends
  // and no second thread ever streams into the same buffers.
  if (!waitForThread(*camera, true)) return KR_TIMEOUT;
  camera->bThreadShouldStop = false;
  {
    std::lock_guard<std::mutex> guard(camera->flags_lock);
    camera->fReady = false;
  }
  int32_t r = SendCode(*camera, 0x44, {{3, static_cast<uint8_t>(mode)}, {4, static_cast<uint8_t>(light)}});
  if (r != 0) return r;
  uint8_t reply[kBlockSize];
  r = SendCode(*camera, 0x45, {}, reply);
  if (r != 0) return r;
  r = ApplyGeometry(*camera, reply, false);
  if (r != 0) return r;
  r = SetLedExOn(*camera, 1, LedSetOf(light));
  if (r != 0) return r;
  print_log_msg(LOG_VERBOSE, "\tSetCOMB captSize: %d Timeout: %d\tColorState: ", camera->captSize.load(),
                static_cast<int>(camera->TimeOut.load()));
  camera->numFramesToSkip = numFTS.load();
  print_log_msg(LOG_VERBOSE, "Start captureThread(%d)", camera->DIDConCam.load());
  StartCaptureThread(camera);
  return waitForThread(*camera, false) ? KR_OK : KR_TIMEOUT;
}

}  // namespace vorn

using namespace vorn;

extern "C" {

int32_t SetLed(int32_t did, int32_t state) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    print_log_msg(LOG_VERBOSE, "SetLED DID %d ledStatus %d", did, state & 0xFF);
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_NODEV;
    const int32_t r = SendCode(*camera, 0x2C, {{1, 0}, {3, static_cast<uint8_t>(state)}});
    if (r == 0) camera->ledStat = static_cast<uint8_t>(state);
    return r;
  });
}

int32_t SetLedEx(int32_t did, int32_t selector, int32_t value) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = CommandTarget(did, &code);
    if (!camera) return code;
    return SetLedExOn(*camera, selector, value);
  });
}

int32_t SetLedBrightness(int32_t did, int32_t led, int32_t value, int32_t store) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    const uint8_t number = static_cast<uint8_t>(led);
    const uint8_t level = static_cast<uint8_t>(value);
    if (number > 8 || !BrightnessMode(*camera)) return KR_BADARG;
    if (store & 0xFF) {
      const uint32_t base = LedSetBase(*camera);
      for (uint32_t i = 0; i < 8; ++i) {
        if (number != 0 && i != number - 1u) continue;
        const int32_t r = EepromWriteByte(*camera, base + i, level);
        if (r != 0) return r;
      }
    }
    return SendCode(*camera, 0x50, {{2, number == 0 ? static_cast<uint8_t>(0xCF) : number}, {3, level}});
  });
}

int32_t SetLedsBrightness(int32_t did, const uint8_t values[8]) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (!BrightnessMode(*camera) || values == nullptr) return KR_BADARG;
    return SendCode(*camera, 0x50,
                    {{2, 0}, {3, values[0]}, {4, values[1]}, {5, values[2]}, {6, values[3]}, {7, values[4]},
                     {8, values[5]}, {9, values[6]}, {10, values[7]}});
  });
}

int32_t GetLightSet(int32_t did, uint8_t values[8]) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (!BrightnessMode(*camera) || values == nullptr) return KR_BADARG;
    const uint32_t base = LedSetBase(*camera);
    for (uint32_t i = 0; i < 8; ++i) {
      const int32_t r = EepromReadByte(*camera, base + i, &values[i]);
      if (r != 0) return r;
    }
    return KR_OK;
  });
}

int32_t SetLightMode(int32_t did, int32_t mode) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    print_log_msg(LOG_VERBOSE, "SetLightMode DID %d", did);
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_NODEV;
    const int32_t m = (mode < 0 || mode > camera->numLM) ? 0 : mode;
    int32_t r = SendCode(*camera, 0x26, {{3, static_cast<uint8_t>(m)}});
    if (r != 0) return r;
    {
      std::lock_guard<std::mutex> guard(camera->flags_lock);
      camera->fReady = false;
      camera->numFramesToSkip = std::max<uint8_t>(numFTS.load(), 2);
    }
    r = SetLedExOn(*camera, 1, LedSetOf(mode));
    if (r != 0) return r;
    uint8_t reply[kBlockSize];
    r = SendCode(*camera, 0x45, {}, reply);
    if (r != 0) return r;
    camera->ColorState = reply[10] != 0 ? 1 : 0;
    if (reply[15] != 0) camera->WBBlackLevel = reply[15];
    camera->mLightMode = m;
    return KR_OK;
  });
}

int32_t SetFrameSizeMode(int32_t did, int32_t mode, int32_t light) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    print_log_msg(LOG_VERBOSE, "SetFrameSizeMode DID %d CurCam %d", did, FindSlot(did));
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_NODEV;
    const int32_t r = SetCOMBOn(camera, mode & 0xFF, light & 0xFF);
    if (r == 0) camera->mFrameSize = mode;
    return r;
  });
}

int32_t SetCOMB(int32_t did, int32_t mode, int32_t light) {
  return VORN_GUARDED(KR_FAILED, {
    std::shared_ptr<Camera> camera = DevIsLoaded ? FindCamera(did) : nullptr;
    if (!camera) return KR_NODEV;
    return SetCOMBOn(camera, mode, light);
  });
}

int32_t SetHFlip(int32_t did, int32_t on, int32_t store) {
  return VORN_GUARDED(KR_FAILED, { return SetFlip(did, on, store, false); });
}

int32_t SetVFlip(int32_t did, int32_t on, int32_t store) {
  return VORN_GUARDED(KR_FAILED, { return SetFlip(did, on, store, true); });
}

int32_t GetHFlip(int32_t did) {
  return VORN_GUARDED(0, { return GetFlip(did, false); });
}

int32_t GetVFlip(int32_t did) {
  return VORN_GUARDED(0, { return GetFlip(did, true); });
}

int32_t SetMasterMode(int32_t did, int32_t mode) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    return EepromWriteByte(*camera, kMasterModeAddress, static_cast<uint8_t>(mode));
  });
}

int32_t GetMasterMode(int32_t did, uint8_t* mode) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (mode == nullptr) return KR_BADARG;
    return EepromReadByte(*camera, kMasterModeAddress, mode);
  });
}

int32_t SetRowOffset(int32_t did, int32_t offset, int32_t store) {
  return VORN_GUARDED(KR_FAILED, { return SetOffset(did, offset, store, kRowOffsetAddress, 0x06, true); });
}

int32_t SetColumnOffset(int32_t did, int32_t offset, int32_t store) {
  return VORN_GUARDED(KR_FAILED, { return SetOffset(did, offset, store, kColumnOffsetAddress, 0x0A, false); });
}

int32_t GetRowOffset(int32_t did, int32_t* offset) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (offset == nullptr) return KR_BADARG;
    print_log_msg(LOG_VERBOSE, "GetRowOffset DID %d", did);
    uint8_t byte = 0;
    const int32_t r = EepromReadByte(*camera, kRowOffsetAddress, &byte);
    if (r != 0) return r;
    *offset = static_cast<int8_t>(byte);
    print_log_msg(LOG_VERBOSE, "GetRowOffset %d Data %d", did, byte);
    return KR_OK;
  });
}

int32_t GetColumnOffset(int32_t did, int32_t* offset) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (offset == nullptr) return KR_BADARG;
    uint8_t byte = 0;
    const int32_t r = EepromReadByte(*camera, kColumnOffsetAddress, &byte);
    if (r == 0) *offset = static_cast<int8_t>(byte);
    return r;
  });
}

int32_t SetAutoWhiteBalance(int32_t did, int32_t on) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = CommandTarget(did, &code);
    if (!camera) return code;
    return SetAutoWhiteBalanceOn(*camera, on);
  });
}

}  // extern "C"
