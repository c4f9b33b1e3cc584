#include "libvorn/commands.h"

#include <cstring>

#include "libvorn/api_guard.h"
#include "libvorn/cyusb.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"

namespace vorn {
namespace {

constexpr uint8_t kCommandOut = 0x01;
constexpr uint8_t kCommandIn = 0x81;
constexpr int kTries = 3;

// One 64-byte transfer with three tries; the error of the last try.
int32_t Transfer(Camera& camera, uint8_t endpoint, uint8_t* block, const char* attempt_log, const char* error_log,
                 int* transferred) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    print_log_msg(LOG_VERBOSE, "%s", attempt_log);
    std::shared_ptr<UsbDevice> handle = camera.HNDLConCam;
    if (!handle) return KR_NODEV;
    const int e = cyusb_bulk_transfer(*handle, endpoint, block, kBlockSize, transferred, 1000);
    if (e == 0) return KR_OK;
    print_log_msg(LOG_ERROR, error_log, e, attempt);
    if (!camera.HNDLConCam) return KR_NODEV;
    if (attempt == kTries - 1) return e;
  }
  return KR_FAILED;
}

}  // namespace

std::string dataBufToString(const uint8_t* data, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 5);
  for (size_t i = 0; i < n; ++i) {
    out += "0x";
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
    out += ' ';
  }
  return out;
}

int32_t SetRegOn(Camera& camera, uint8_t* block) {
  print_log_msg(LOG_VERBOSE, "\tSetReg DID %d Data>>>: %s", camera.DIDConCam.load(),
                dataBufToString(block, kBlockSize).c_str());
  int transferred = 0;
  const int32_t r = Transfer(camera, kCommandOut, block, "\t +SetReg", "\tSetReg Err %d try %d", &transferred);
  if (r == 0) print_log_msg(LOG_VERBOSE, "\tSetReg done dwBytesIO %d", transferred);
  return r;
}

int32_t GetRegOn(Camera& camera, uint8_t* block) {
  print_log_msg(LOG_VERBOSE, "\tGetReg DID %d", camera.DIDConCam.load());
  int transferred = 0;
  const int32_t r = Transfer(camera, kCommandIn, block, "\t -GetReg", "\tGetReg Err %d try %d", &transferred);
  if (r == 0)
    print_log_msg(LOG_VERBOSE, "\tGetReg  done dwBytesIO %d Data<<<: %s", transferred,
                  dataBufToString(block, kBlockSize).c_str());
  return r;
}

int32_t SendCommandOn(Camera& camera, uint8_t* block) {
  const uint8_t code = block[0];
  std::lock_guard<std::mutex> guard(camera.sendcmd_lock);
  print_log_msg(LOG_VERBOSE, " SendCmd Cmd 0x%02x", code);
  int32_t r = SetRegOn(camera, block);
  if (r != 0) return r;
  r = GetRegOn(camera, block);
  if (r != 0) return r;
  if (block[0] == kRefusedReply) return KR_REFUSED;
  if (block[0] != code) return KR_FAILED;
  return KR_OK;
}

int32_t SendCode(Camera& camera, uint8_t code, std::initializer_list<std::pair<int, uint8_t>> bytes,
                 uint8_t* reply) {
  uint8_t block[kBlockSize] = {};
  block[0] = code;
  for (const auto& [index, value] : bytes) block[index] = value;
  const int32_t r = SendCommandOn(camera, block);
  if (reply != nullptr) std::memcpy(reply, block, kBlockSize);
  return r;
}

int32_t EepromWriteByte(Camera& camera, uint32_t address, uint8_t value) {
  return SendCode(camera, 0xE1,
                  {{1, static_cast<uint8_t>(address >> 8)}, {2, static_cast<uint8_t>(address)}, {3, value}});
}

int32_t EepromReadByte(Camera& camera, uint32_t address, uint8_t* value) {
  uint8_t reply[kBlockSize];
  const int32_t r =
      SendCode(camera, 0xE0, {{1, static_cast<uint8_t>(address >> 8)}, {2, static_cast<uint8_t>(address)}}, reply);
  if (r == 0) *value = reply[3];
  return r;
}

}  // namespace vorn

using namespace vorn;

namespace {

// The register functions reach the camera through SendCommand's checks.
std::shared_ptr<Camera> Target(int32_t did, int32_t* code) { return CommandTarget(did, code); }

// Answers from the table: 0 while not loaded or for an unknown id.
template <typename Field>
int32_t TableValue(int32_t did, Field field) {
  return Guarded("table query", 0, [&]() -> int32_t {
    if (!DevIsLoaded) return 0;
    std::shared_ptr<Camera> camera = FindCamera(did);
    return camera ? field(*camera) : 0;
  });
}

}  // namespace

extern "C" {

int32_t SetReg(int32_t did, uint8_t block[64]) {
  return VORN_GUARDED(KR_FAILED, {
    if (!InternalLoad && !DevIsLoaded) return KR_NOTINIT;
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    if (block == nullptr) return KR_BADARG;
    return SetRegOn(*camera, block);
  });
}

int32_t GetReg(int32_t did, uint8_t block[64]) {
  return VORN_GUARDED(KR_FAILED, {
    if (!InternalLoad && !DevIsLoaded) return KR_NOTINIT;
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    if (block == nullptr) return KR_BADARG;
    return GetRegOn(*camera, block);
  });
}

int32_t SendCommand(int32_t did, uint8_t block[64]) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    if (block == nullptr) return KR_BADARG;
    return SendCommandOn(*camera, block);
  });
}

int32_t SetCMOSReg(int32_t did, int32_t reg, int32_t first, int32_t second) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    return SendCode(*camera, 0xC3,
                    {{1, static_cast<uint8_t>(reg >> 8)},
                     {2, static_cast<uint8_t>(reg)},
                     {3, static_cast<uint8_t>(first)},
                     {4, static_cast<uint8_t>(second)}});
  });
}

int32_t GetCMOSReg(int32_t did, int32_t reg, uint8_t* first, uint8_t* second) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    if (first == nullptr || second == nullptr) return KR_BADARG;
    uint8_t reply[kBlockSize];
    const int32_t r =
        SendCode(*camera, 0xC2, {{1, static_cast<uint8_t>(reg >> 8)}, {2, static_cast<uint8_t>(reg)}}, reply);
    if (r == 0) {
      *first = reply[3];
      *second = reply[4];
    }
    return r;
  });
}

int32_t SetCMOSRegister(int32_t did, int32_t reg, int32_t first, int32_t second) {
  if (!DevIsLoaded) return KR_NOTINIT;
  return SetCMOSReg(did, reg & 0xFF, first, second);
}

int32_t GetCMOSRegister(int32_t did, int32_t reg, uint8_t* first, uint8_t* second) {
  if (!DevIsLoaded) return KR_NOTINIT;
  return GetCMOSReg(did, reg & 0xFF, first, second);
}

int32_t SetEEPROMReg(int32_t did, int32_t bank, int32_t reg, int32_t value, int32_t) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    return SendCode(*camera, 0xE1,
                    {{1, static_cast<uint8_t>(bank)}, {2, static_cast<uint8_t>(reg)}, {3, static_cast<uint8_t>(value)}});
  });
}

int32_t GetEEPROMReg(int32_t did, int32_t bank, int32_t reg, uint8_t* out, int32_t) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    if (out == nullptr) return KR_BADARG;
    return EepromReadByte(*camera, (static_cast<uint32_t>(bank & 0xFF) << 8) | static_cast<uint32_t>(reg & 0xFF),
                          out);
  });
}

int32_t SetEEPROMRegister(int32_t did, int32_t reg, int32_t value) {
  if (!DevIsLoaded) return KR_NOTINIT;
  return SetEEPROMReg(did, 1, reg & 0xFF, value, 0);
}

int32_t GetEEPROMRegister(int32_t did, int32_t reg, uint8_t* out) {
  if (!DevIsLoaded) return KR_NOTINIT;
  return GetEEPROMReg(did, 1, reg & 0xFF, out, 0);
}

int32_t GetButtonStatus(int32_t did, uint8_t* pressed) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_OK;
    if (pressed == nullptr) return KR_BADARG;
    uint8_t reply[kBlockSize];
    const int32_t r = SendCode(*camera, 0x43, {}, reply);
    if (r == 0) *pressed = reply[3] == 1 ? 1 : 0;
    return r;
  });
}

int32_t GetButtonStatusEx(int32_t did, int32_t* mask) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    std::shared_ptr<Camera> camera = FindCamera(did);
    if (!camera) return KR_OK;
    if (mask == nullptr) return KR_BADARG;
    uint8_t reply[kBlockSize];
    const int32_t r = SendCode(*camera, 0x43, {}, reply);
    if (r != 0) return r;
    const int buttons = camera->ButNum < 61 ? camera->ButNum.load() : 61;
    int32_t m = 0;
    for (int i = 0; i < buttons && i < 31; ++i)
      if (reply[3 + i] == 1) m |= 1 << i;
    *mask = m;
    return KR_OK;
  });
}

int32_t CapacityMode(int32_t did, int32_t value) {
  return VORN_GUARDED(KR_FAILED, {
    if (!DevIsLoaded) return KR_NOTINIT;
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = Target(did, &code);
    if (!camera) return code;
    return SendCode(*camera, 0x28, {{3, static_cast<uint8_t>(value)}});
  });
}

int32_t EnableFlashDrive(int32_t did, int32_t on) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (!(FeatureMask(camera->PIDConCam) & kFeatureFlashDrive) || camera->bcdDevice <= 0x0101 ||
        camera->DVerConCam == 0)
      return KR_REFUSED;
    return SendCode(*camera, 0x81, {{1, 0x03}, {3, static_cast<uint8_t>(on)}});
  });
}

int32_t GetUSBSpeed(int32_t did) {
  return TableValue(did, [](Camera& c) { return static_cast<int32_t>(c.DevSpeed.load()); });
}

int32_t GetUSBMode(int32_t did) {
  const int32_t s = GetUSBSpeed(did);
  return s == 4 ? 3 : s == 3 ? 2 : -s;
}

int32_t GetHRes(int32_t did) { return TableValue(did, [](Camera& c) { return c.HorRes.load(); }); }
int32_t GetVRes(int32_t did) { return TableValue(did, [](Camera& c) { return c.VertRes.load() - 2; }); }
int32_t GetStretchHeight(int32_t did) { return TableValue(did, [](Camera& c) { return c.StretchHeight.load(); }); }
int32_t GetColorState(int32_t did) {
  return TableValue(did, [](Camera& c) { return static_cast<int32_t>(c.ColorState.load()); });
}
int32_t GetButtonsNumber(int32_t did) {
  return TableValue(did, [](Camera& c) { return static_cast<int32_t>(c.ButNum.load()); });
}

int32_t GetFrameSizeMode(int32_t did, int32_t* mode) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (mode == nullptr) return KR_BADARG;
    *mode = camera->mFrameSize;
    return KR_OK;
  });
}

int32_t GetLightMode(int32_t did, uint8_t* mode) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (mode == nullptr) return KR_BADARG;
    *mode = static_cast<uint8_t>(camera->mLightMode);
    return KR_OK;
  });
}

int32_t GetEEPROMSize(int32_t did) {
  return VORN_GUARDED(0, {
    std::shared_ptr<Camera> camera = FindCamera(did);
    return camera ? camera->EEPROMSize.load() : 0;
  });
}

int32_t GetFWVersion(int32_t did) {
  return VORN_GUARDED(0, {
    std::shared_ptr<Camera> camera = FindCamera(did);
    return camera ? static_cast<int32_t>(camera->bcdDevice.load()) : 0;
  });
}

}  // extern "C"
