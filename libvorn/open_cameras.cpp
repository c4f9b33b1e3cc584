// Opening: firmware to every camera, the wait for them to come back with it,
// and the set-up of each camera's table entry and capture thread.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "libvorn/api_guard.h"
#include "libvorn/capture_thread.h"
#include "libvorn/commands.h"
#include "libvorn/cyusb.h"
#include "libvorn/eeprom_access.h"
#include "libvorn/exposure.h"
#include "libvorn/file_helpers.h"
#include "libvorn/firmware.h"
#include "libvorn/frame_geometry.h"
#include "libvorn/libvorn.h"
#include "libvorn/lights.h"
#include "libvorn/log_msg.h"
#include "libvorn/ostrel/log_line.h"
#include "libvorn/settings.h"

namespace vorn {
namespace {

constexpr uint16_t kControllerVendorId = 0x04B4;
constexpr uint32_t kFlipAddress = 0x118;
constexpr uint32_t kDeviceIdAddress = 0x10D;
constexpr uint32_t kDeviceVersionAddress = 0x10B;
constexpr uint32_t kAecStatusAddress = 0x11C;
constexpr int kSyncTries = 10;

// The opening mode ends with the operation, whatever its outcome.
struct OpeningMode {
  OpeningMode() { InternalLoad = true; }
  ~OpeningMode() {
    InternalLoad = false;
    CurDev = 0;
  }
};

std::wstring FirmwareName(uint16_t pid) {
  wchar_t name[32];
  std::swprintf(name, 32, L"fw%04x.img", static_cast<unsigned>(pid));
  return name;
}

const char* OnOff(uint32_t capability) { return cyusb_has_capability(capability) ? "on" : "off"; }

int32_t CloseWith(int32_t code) {
  cyusb_close();
  return code;
}

// Product defaults set before the geometry is read.
void SetProductDefaults(Camera& camera, uint16_t pid) {
  struct Defaults {
    uint16_t pid;
    int32_t light;
    uint8_t buttons, black;
  };
  static constexpr Defaults kDefaults[] = {{0x0802, 0, 1, 2},  {0x0803, 1, 2, 16}, {0x0805, 1, 0, 0},
                                           {0x0806, 0, 1, 2},  {0x0807, 1, 2, 4},  {0x0808, 1, 2, 4}};
  for (const Defaults& d : kDefaults) {
    if (d.pid != pid) continue;
    camera.mLightMode = d.light;
    camera.ButNum = d.buttons;
    camera.WBBlackLevel = d.black;
  }
  camera.imgProcessorSupported = pid == 0x0806 ? 1 : 0;
}

uint8_t ReadIdentityByte(Camera& camera, uint32_t address, const char* error) {
  uint8_t value = 0;
  const int32_t r = EepromReadByte(camera, address, &value);
  if (r != 0) {
    print_log_msg(LOG_ERROR, error, r);
    return 0;
  }
  return value;
}

bool AllocateBuffers(Camera& camera) {
  const size_t bytes = static_cast<size_t>(camera.frameBufSize) * kMiB;
  for (auto& buffer : camera.pUSBbits) {
    buffer.reset(new (std::nothrow) uint8_t[bytes]);
    if (!buffer) return false;
  }
  camera.pTempMap.reset(new (std::nothrow) uint8_t[bytes]);
  camera.pTempWBMap.reset(new (std::nothrow) uint8_t[bytes]);
  camera.bufferBytes = bytes;
  return camera.pTempMap && camera.pTempWBMap;
}

enum class Setup { kDone, kSkipped, kFailed };

// Steps of one camera's set-up; `result` takes each command's code.
Setup SetUpCamera(int slot, const std::shared_ptr<Camera>& cam, int32_t& result) {
  Camera& camera = *cam;
  const Timing timing = CurrentTiming();
  const uint16_t vendor_id = CurrentSettings().camera_vendor_id;
  std::shared_ptr<UsbDevice> handle = cyusb_gethandle(slot);
  if (!handle) {
    print_log_msg(LOG_ERROR, "OpenAllCameras Can't Get Handle After hex load");
    result = CloseWith(KR_NODEV);
    return Setup::kFailed;
  }
  const UsbDeviceInfo info = handle->Info();
  if (info.vendor != vendor_id) {
    print_log_msg(LOG_ERROR, "OpenAllCameras Cypress chipset not detected");
    result = CloseWith(KR_NODEV);
    return Setup::kFailed;
  }
  print_log_msg(LOG_VERBOSE, "OpenAllCameras Handle Ok After hex load");
  int r = cyusb_claim_interface(*handle, 0);
  if (r != 0) {
    print_log_msg(LOG_ERROR, "OpenAllCameras Error in claiming interface, %d", r);
    result = CloseWith(KR_CLAIM);
    return Setup::kFailed;
  }
  print_log_msg(LOG_VERBOSE, "OpenAllCameras Successfully claimed interface");
  uint8_t probe = 0;
  r = cyusb_control_transfer(*handle, 0xC0, 0xA0, 0xE600, 0, &probe, 1, 1000);
  print_log_msg(LOG_VERBOSE, "FX%d device", r == 1 ? 2 : 3);

  camera.HNDLConCam = handle;
  camera.PIDConCam = info.product;
  camera.bcdDevice = info.bcdDevice;
  const int speed = cyusb_get_device_speed(*handle);
  camera.DevSpeed = static_cast<uint16_t>(speed > 0 ? speed : 0);
  if (camera.DevSpeed <= 3) ++NumOfU2Dev;
  // A failed or nonsensical answer keeps the default: the packet size
  // divides the frame size.
  const int packet = cyusb_get_max_packet_size(*handle, 0x82);
  camera.PacketSize = packet > 0 ? packet : 512;
  print_log_msg(LOG_VERBOSE, "OpenAllCameras Speed: %d NumOfU2Dev: %d PacketSize: %d, ready to Celan EP1",
                static_cast<int>(camera.DevSpeed.load()), NumOfU2Dev.load(), camera.PacketSize.load());

  uint8_t sequence = 0xA5;
  for (int attempt = 0; attempt < kSyncTries; ++attempt, ++sequence) {
    print_log_msg(LOG_VERBOSE, "OpenAllCameras Sync %d", attempt);
    uint8_t block[kBlockSize] = {};
    block[0] = 0x82;
    block[4] = sequence;
    r = SetRegOn(camera, block);
    std::this_thread::sleep_for(timing.sync_pause);
    if (r == 0) r = GetRegOn(camera, block);
    if (r != 0) {
      print_log_msg(LOG_ERROR, "OpenAllCameras Err Sync:%d", r);
      return Setup::kSkipped;
    }
    if (block[0] == 0x82 && block[4] == sequence) break;
  }
  print_log_msg(LOG_VERBOSE, "OpenAllCameras CleanEP1 success");

  uint8_t reply[kBlockSize];
  r = SendCode(camera, 0x84, {}, reply);
  if (r != 0) {
    print_log_msg(LOG_ERROR, "OpenAllCameras get speed err: %d", r);
    return Setup::kSkipped;
  }
  camera.frameBufSize = std::min(reply[4], kMaxFrameBufferMiB);
  camera.EEPROMSize = reply[5] == 1 ? 262144 : reply[5] == 2 ? 65536 : 0;
  print_log_msg(LOG_VERBOSE, "EEPROM Size %d", camera.EEPROMSize.load());

  SetProductDefaults(camera, info.product);
  if (info.product == 0x0803 || info.product == 0x0805) {
    uint8_t flips = 0;
    result = EepromReadByte(camera, kFlipAddress, &flips);
    if (result != 0) return Setup::kFailed;
    print_log_msg(LOG_VERBOSE, "GetEEPROMReg CurDev %d Data %d", slot, flips);
    camera.VFlip = flips > 3 ? 0 : (flips >> 1) & 1;
    camera.HFlip = flips > 3 ? 0 : flips & 1;
    result = SendCode(camera, 0x51, {{1, 0x05}, {4, static_cast<uint8_t>(camera.VFlip * 2 + camera.HFlip)}});
    if (result != 0) return Setup::kFailed;
  }

  camera.mFrameSize = 0;
  result = SendCode(camera, 0x44);
  if (result == 0) result = SendCode(camera, 0x26, {{3, static_cast<uint8_t>(camera.mLightMode)}});
  if (result == 0) result = SetLedExOn(camera, 1, LedSetOf(camera.mLightMode));
  if (result == 0 && (FeatureMask(info.product) & kFeatureAutoWhiteBalance))
    result = SetAutoWhiteBalanceOn(camera, 0);
  if (result == 0) result = SendCode(camera, 0x45, {}, reply);
  if (result != 0) return Setup::kFailed;
  result = ApplyGeometry(camera, reply, true);
  if (result != 0) return Setup::kFailed;
  print_log_msg(LOG_VERBOSE, "OpenAllCameras captSize: %d TimeOut: %d ColorState: %d", camera.captSize.load(),
                static_cast<int>(camera.TimeOut.load()), static_cast<int>(camera.ColorState.load()));

  const uint8_t id_low = ReadIdentityByte(camera, kDeviceIdAddress, "OpenAllCameras get DID_L err: %d");
  const uint8_t id_high = ReadIdentityByte(camera, kDeviceIdAddress + 1, "OpenAllCameras get DID_H err: %d");
  const int32_t did = id_high * 256 + id_low;
  camera.DIDConCam = did != 0 ? did : kBlankDeviceId;
  const uint8_t ver_low = ReadIdentityByte(camera, kDeviceVersionAddress, "OpenAllCameras get Ver_L err: %d");
  const uint8_t ver_high = ReadIdentityByte(camera, kDeviceVersionAddress + 1, "OpenAllCameras get Ver_H err: %d");
  camera.DVerConCam = static_cast<uint16_t>(ver_high << 8 | ver_low);
  camera.AECStatus = ReadIdentityByte(camera, kAecStatusAddress, "OpenAllCameras get AECStatus err: %d") & 1;
  uint8_t aec[7] = {};
  r = GetAECParamsExOn(camera, camera, aec);
  if (r != 0) {
    // Parameters that could not be read are not sent back half-filled.
    print_log_msg(LOG_ERROR, "OpenAllCameras get GetAECParamsEx err: %d", r);
  } else if ((r = SetAECExOn(camera, camera, aec, 0)) != 0) {
    print_log_msg(LOG_ERROR, "OpenAllCameras get SetAECEx err: %d", r);
  }

  if (!AllocateBuffers(camera)) {
    result = KR_NOMEMORY;
    return Setup::kFailed;
  }
  return Setup::kDone;
}

int32_t OpenCameras() {
  // The image class's few lines (light compensation loaded and saved) join
  // the library's log, unless the program that shares that code routes them.
  Ostrel::SetLogLineFunctionIfUnset([](Ostrel::LogLevel level, const std::string& text) {
    print_log_msg(level == Ostrel::LogLevel::Error ? LOG_ERROR : LOG_INFO, "%s", text.c_str());
  });
  print_log_msg(LOG_INFO, "OpenAllCamerasEx");
  if (DevIsLoaded) return KR_OK;
  const std::wstring config = find_file(L"cyusb.conf");
  print_log_msg(LOG_INFO, "********* Session Start **********");
  OpeningMode opening;
  const Timing timing = CurrentTiming();
  const uint16_t vendor_id = CurrentSettings().camera_vendor_id;

  const int n = cyusb_open(config);
  if (n < 0) {
    print_log_msg(LOG_ERROR, "Error opening library %d", n);
    return KR_USBOPEN;
  }
  if (n == 0) {
    print_log_msg(LOG_INFO, "No device found");
    return KR_NODEV;
  }
  print_log_msg(LOG_VERBOSE, "Num of devs found: %d", n);
  print_log_msg(LOG_VERBOSE, "capability LIBUSB_CAP_HAS_CAPABILITY %s", OnOff(kCapHasCapability));
  print_log_msg(LOG_VERBOSE, "capability LIBUSB_CAP_HAS_HOTPLUG %s", OnOff(kCapHasHotplug));
  print_log_msg(LOG_VERBOSE, "capability LIBUSB_CAP_HAS_HID_ACCESS %s", OnOff(kCapHasHidAccess));
  print_log_msg(LOG_VERBOSE, "capability LIBUSB_CAP_SUPPORTS_DETACH_KERNEL_DRIVER %s",
                OnOff(kCapSupportsDetachKernelDriver));

  for (int i = 0; i < n; ++i) {
    print_log_msg(LOG_VERBOSE, "OpenAllCameras LoadFW Cam %d", i);
    std::shared_ptr<UsbDevice> handle = cyusb_gethandle(i);
    if (!handle) {
      print_log_msg(LOG_ERROR, "Can't Get Handle");
      return CloseWith(KR_NODEV);
    }
    const UsbDeviceInfo info = handle->Info();
    if (info.vendor != vendor_id && info.vendor != kControllerVendorId) {
      print_log_msg(LOG_ERROR, "Cypress chipset not detected");
      return CloseWith(KR_NODEV);
    }
    int32_t configuration = 0;
    int r = cyusb_get_configuration(*handle, &configuration);
    if (r != 0) {
      print_log_msg(LOG_ERROR, "Can't get configuration, err %d", r);
      return CloseWith(KR_FAILED);
    }
    int total_length = 0;
    r = cyusb_get_active_config_descriptor(*handle, &total_length);
    if (r != 0) {
      print_log_msg(LOG_ERROR, "Can't get descriptor, err %d", r);
      return CloseWith(KR_FAILED);
    }
    print_log_msg(LOG_VERBOSE, "Descriptor wTotalLength %d", total_length);
    print_log_msg(LOG_VERBOSE, "Loading hex...");
    const std::wstring image = find_file(FirmwareName(info.product));
    print_log_msg(LOG_VERBOSE, "FW: %s", ToMultibyte(image).c_str());
    r = fx3_download(*handle, image);
    if (r != 0) {
      print_log_msg(LOG_ERROR, "Error loading hex %d", r);
      return CloseWith(KR_FAILED);
    }
    print_log_msg(LOG_VERBOSE, "Loading hex DONE");
  }

  std::this_thread::sleep_for(timing.reenumeration_pause);
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    cyusb_close();
    const int m = cyusb_open(config);
    print_log_msg(LOG_VERBOSE, "Num of devs found after enum: %d was: %d", m, n);
    if (m > n) return CloseWith(KR_FAILED);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    print_log_msg(LOG_VERBOSE, "Elapsed: %d",
                  static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    if (elapsed > timing.reenumeration_limit) {
      print_log_msg(LOG_ERROR, "Elapsed too much time");
      return CloseWith(KR_FAILED);
    }
    if (m == n) break;
  }
  print_log_msg(LOG_VERBOSE, "OpenAllCameras Devs enumerated Ok");

  const int cameras = std::min(n, kMaxCameras);
  if (n > kMaxCameras)
    print_log_msg(LOG_WARN, "OpenAllCameras %d devices beyond the %d camera slots are left unused", n - kMaxCameras,
                  kMaxCameras);
  int32_t result = KR_FAILED;
  for (int slot = 0; slot < cameras; ++slot) {
    print_log_msg(LOG_VERBOSE, "OpenAllCameras Cam %d", slot);
    CurDev = slot;
    auto camera = std::make_shared<Camera>();
    SetCameraAt(slot, camera);
    if (SetUpCamera(slot, camera, result) == Setup::kFailed) return result;
  }

  InternalLoad = false;
  CurDev = 0;
  DevIsLoaded = result == KR_OK;

  for (int slot = 0; slot < cameras; ++slot) {
    std::shared_ptr<Camera> camera = CameraAt(slot);
    if (!camera) continue;
    camera->numFramesToSkip = numFTS.load();
    camera->bThreadShouldStop = false;
    print_log_msg(LOG_VERBOSE, "OpenAllCameras before thread");
    print_log_msg(LOG_VERBOSE, "Start captureThread(%d)", camera->DIDConCam.load());
    StartCaptureThread(camera);
    print_log_msg(LOG_VERBOSE, "OpenAllCameras after thread");
    // Room for the whole 11-character field and its end.
    char serial[12] = {};
    if (camera->DIDConCam != 0 && GetUsbString(*camera, serial, sizeof serial, 0x300, 11) == 0)
      camera->SetUSBSerial(ToWide(serial));
  }
  print_log_msg(LOG_INFO, "OpenAllCameras done");
  return result;
}

}  // namespace
}  // namespace vorn

extern "C" {

int32_t OpenAllCamerasEx(void*) {
  return VORN_GUARDED(KR_FAILED, { return vorn::OpenCameras(); });
}

int32_t OpenAllCameras(void) {
  vorn::print_log_msg(vorn::LOG_INFO, "OpenAllCameras");
  return OpenAllCamerasEx(nullptr);
}

}  // extern "C"
