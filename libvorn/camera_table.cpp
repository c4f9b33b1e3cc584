#include "libvorn/camera_table.h"

#include <chrono>

#include "libvorn/api_guard.h"
#include "libvorn/commands.h"
#include "libvorn/cyusb.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"
#include "libvorn/settings.h"

namespace vorn {

std::atomic<bool> DevIsLoaded{false};
std::atomic<bool> InternalLoad{false};
std::atomic<int32_t> CurDev{0};
std::atomic<uint8_t> NumOfU2Dev{0};
std::atomic<int32_t> AccessLevel{kAccessNone};
std::mutex bufU2_lock;

namespace {

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<Camera>* Slots() {
  static std::shared_ptr<Camera> slots[kMaxCameras];
  return slots;
}

}  // namespace

Camera::~Camera() {
  // Only a detached or finished thread can be the last owner here.
  if (worker.joinable()) worker.detach();
}

std::wstring Camera::USBSerial() const {
  std::lock_guard<std::mutex> guard(serial_lock_);
  return USBSerials_;
}

void Camera::SetUSBSerial(const std::wstring& serial) {
  std::lock_guard<std::mutex> guard(serial_lock_);
  USBSerials_ = serial;
}

uint32_t FeatureMask(uint16_t pid) {
  switch (pid) {
    case 0x0802: return 4;
    case 0x0803: return 8;
    case 0x0805: return 8;
    case 0x0806: return 4;
    case 0x0807: return 3;
    case 0x0808: return 3;
    default: return 0;
  }
}

std::shared_ptr<Camera> CameraAt(int slot) {
  if (slot < 0 || slot >= kMaxCameras) return nullptr;
  std::lock_guard<std::mutex> guard(TableLock());
  return Slots()[slot];
}

void SetCameraAt(int slot, std::shared_ptr<Camera> camera) {
  if (slot < 0 || slot >= kMaxCameras) return;
  std::lock_guard<std::mutex> guard(TableLock());
  Slots()[slot] = std::move(camera);
}

int32_t FindSlot(int32_t did) {
  if (did == 0) return kNoSlot;
  std::lock_guard<std::mutex> guard(TableLock());
  for (int slot = 0; slot < kMaxCameras; ++slot)
    if (Slots()[slot] && Slots()[slot]->DIDConCam == did) return slot;
  return kNoSlot;
}

std::shared_ptr<Camera> FindCamera(int32_t did) {
  if (did == 0) return nullptr;
  std::lock_guard<std::mutex> guard(TableLock());
  for (int slot = 0; slot < kMaxCameras; ++slot)
    if (Slots()[slot] && Slots()[slot]->DIDConCam == did) return Slots()[slot];
  return nullptr;
}

std::shared_ptr<Camera> LoadedCamera(int32_t did, int32_t* code) {
  if (!DevIsLoaded) {
    *code = KR_NOTINIT;
    return nullptr;
  }
  std::shared_ptr<Camera> camera = FindCamera(did);
  if (!camera) *code = KR_NODEV;
  return camera;
}

std::shared_ptr<Camera> CommandTarget(int32_t did, int32_t* code) {
  if (InternalLoad) {
    std::shared_ptr<Camera> camera = CameraAt(CurDev);
    if (!camera) *code = KR_NODEV;
    return camera;
  }
  return LoadedCamera(did, code);
}

bool waitForThread(Camera& camera, bool stop) {
  const auto deadline = std::chrono::steady_clock::now() + CurrentTiming().thread_handshake;
  std::unique_lock<std::mutex> lock(camera.lockStartStop);
  camera.bThreadShouldStop = stop;
  if (!stop)
    return camera.cvStartStop.wait_until(lock, deadline,
                                         [&] { return camera.threadStarts > camera.launchTicket; });
  const bool stopped =
      camera.cvStartStop.wait_until(lock, deadline, [&] { return camera.bThreadStopped.load(); });
  lock.unlock();
  if (camera.worker.joinable() && camera.worker.get_id() != std::this_thread::get_id()) {
    if (stopped)
      camera.worker.join();  // it has reported its stop: only its return is left
    else
      camera.worker.detach();
  }
  return stopped;
}

}  // namespace vorn

using namespace vorn;

extern "C" {

void GetConnectedCameras(int32_t ids[8]) {
  Guarded(__func__, 0, [&] {
    if (ids == nullptr) return 0;
    for (int slot = 0; slot < kMaxCameras; ++slot) {
      std::shared_ptr<Camera> camera = DevIsLoaded ? CameraAt(slot) : nullptr;
      ids[slot] = camera ? camera->DIDConCam.load() : 0;
    }
    return 0;
  });
}

int32_t SetCurrentCamera(int32_t did) {
  return VORN_GUARDED(kNoSlot, { return FindSlot(did); });
}

int32_t VRCM3_OpenDriver(int32_t did) {
  return VORN_GUARDED(0, { return FindSlot(did) != kNoSlot ? 1 : 0; });
}

libusb_device_handle* OpenDevDriver(int32_t slot) {
  return Guarded(__func__, static_cast<libusb_device_handle*>(nullptr), [&]() -> libusb_device_handle* {
    std::shared_ptr<Camera> camera = CameraAt(slot);
    return camera && camera->HNDLConCam ? camera->HNDLConCam->Raw() : nullptr;
  });
}

libusb_device_handle* OpenDriverByDID(int32_t did) {
  return Guarded(__func__, static_cast<libusb_device_handle*>(nullptr), [&]() -> libusb_device_handle* {
    std::shared_ptr<Camera> camera = FindCamera(did);
    return camera && camera->HNDLConCam ? camera->HNDLConCam->Raw() : nullptr;
  });
}

int32_t GetDevicePID(int32_t did, int32_t* pid) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (pid == nullptr) return KR_BADARG;
    *pid = camera->PIDConCam;
    return KR_OK;
  });
}

int32_t GetDeviceVer(int32_t did, uint16_t* ver) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (ver == nullptr) return KR_BADARG;
    *ver = camera->DVerConCam;
    return KR_OK;
  });
}

int32_t GetPatternType(int32_t did, uint8_t* code_out) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (code_out == nullptr) return KR_BADARG;
    *code_out = camera->PatternType;
    return KR_OK;
  });
}

int32_t GetThreadPauseState(int32_t did) {
  return VORN_GUARDED(0, {
    std::shared_ptr<Camera> camera = FindCamera(did);
    return camera ? static_cast<int32_t>(camera->bThreadPause.load()) : 0;
  });
}

int32_t SetThreadPause(int32_t did, int32_t pause) {
  return VORN_GUARDED(kNoSlot, {
    const int32_t slot = FindSlot(did);
    if (slot == kNoSlot) return kNoSlot;
    if (std::shared_ptr<Camera> camera = CameraAt(slot)) camera->bThreadPause = (pause & 0xFF) != 0;
    return slot;
  });
}

int32_t CloseCamera(int32_t did) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = CommandTarget(did, &code);
    if (!camera) return code;
    return SendCode(*camera, 0x80);
  });
}

int32_t CloseAllCameras(void) {
  return VORN_GUARDED(KR_OK, {
    print_log_msg(LOG_INFO, "CloseAllCameras");
    for (int slot = 0; slot < kMaxCameras; ++slot) {
      print_log_msg(LOG_VERBOSE, "CloseAllCameras ThreadShouldStop");
      std::shared_ptr<Camera> camera = CameraAt(slot);
      if (camera && camera->DIDConCam != 0) {
        print_log_msg(LOG_VERBOSE, "CloseAllCameras ThreadShouldStop1");
        if (!waitForThread(*camera, true)) {
          // The thread keeps its stop request and its own share of the
          // camera: it ends after its current read and frees the record.
          print_log_msg(LOG_WARN, "CloseAllCameras ThreadShouldStop Timeout");
        } else {
          camera->bThreadShouldStop = false;
          print_log_msg(LOG_VERBOSE, "CloseAllCameras ThreadShouldStop Done");
          SendCode(*camera, 0x80);
        }
      }
      SetCameraAt(slot, nullptr);
    }
    NumOfU2Dev = 0;
    DevIsLoaded = false;
    cyusb_close();
    print_log_msg(LOG_INFO, "********* Session Stop **********");
    return KR_OK;
  });
}

int32_t SetVP(void) { return 0; }
int32_t IsVPValid(void) { return 0; }

// Functions kept for old hosts: 5 while not loaded, otherwise nothing to do.
int32_t InitEEPROM(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t SetGamma(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t FabricDefaults(int32_t) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t SaveFabricDefaults(int32_t) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t RestoreFabricDefaults(int32_t) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t PixelDebug(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t PixelDebugControl(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t SavePixelCoord(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t SetPixelsAutoFix(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }
int32_t GetPixelsAutoFix(void) { return DevIsLoaded ? KR_OK : KR_NOTINIT; }

int32_t GetGamma(int32_t, uint8_t* a, int32_t* b) {
  if (!DevIsLoaded) return KR_NOTINIT;
  if (a != nullptr) *a = 0;
  if (b != nullptr) *b = 0;
  return KR_OK;
}

int32_t PixelDebugRead(int32_t, int32_t, int32_t* a, int32_t* b) {
  if (!DevIsLoaded) return KR_NOTINIT;
  if (a != nullptr) *a = 1;
  if (b != nullptr) *b = 1;
  return KR_OK;
}

int32_t ReadPixelCoord(int32_t did, int32_t arg, int32_t* a, int32_t* b) { return PixelDebugRead(did, arg, a, b); }

}  // extern "C"
