#pragma once
// The process-wide camera table: eight slots, each holding everything the
// library keeps about one opened camera, found by the camera's device id.
//
// A slot's record is shared: its capture thread holds it too, so that a
// thread that outlives CloseAllCameras (it did not stop in time) still owns
// the device handle and buffers it uses, and frees them when it ends.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

#include "libvorn/libvorn.h"
#include "libvorn/light_compensation.h"
#include "libvorn/usb_backend.h"

class QVRCompensHelper;

namespace vorn {

inline constexpr int kMaxCameras = 8;
inline constexpr int32_t kNoSlot = 255;
inline constexpr int32_t kBlankDeviceId = 48858;  // 0xBEDA, for a stored id of 0

// Feature bits of a product.
enum : uint32_t {
  kFeatureExposureCoef = 1,
  kFeatureAutoWhiteBalance = 2,
  kFeatureFlashDrive = 4,
  kFeatureFlips = 8,
};

// Access levels granted by SetAccessKey.
inline constexpr int32_t kAccessNone = 0;
inline constexpr int32_t kAccessService = 16;
inline constexpr int32_t kAccessFactory = 256;

// The mode-calibration table of a camera: one entry per mode at the map
// index light x N + frame size (N = 2 for product 0x0806, else 5).
inline constexpr int kModeMaps = 20;
struct DeviceLc {
  lc_data_t maps[kModeMaps];
  // The calibration cache directory found for this camera; empty until a
  // lookup succeeds, then kept while the camera stays open.
  std::wstring cache_dir;
};

struct Camera {
  std::atomic<int32_t> DIDConCam{0};
  std::shared_ptr<UsbDevice> HNDLConCam;  // set while opening, then fixed
  std::atomic<uint16_t> PIDConCam{0};
  std::atomic<uint16_t> DVerConCam{0};
  std::atomic<uint16_t> bcdDevice{0};
  std::atomic<uint16_t> DevSpeed{0};
  std::atomic<int32_t> PacketSize{512};

  // Geometry: written with flags_lock held (and the capture thread stopped).
  std::atomic<int32_t> CaptHorRes{0};
  std::atomic<int32_t> HorRes{0};
  std::atomic<int32_t> VertRes{0};
  std::atomic<int32_t> StretchHeight{0};
  std::atomic<int32_t> captSize{0};
  std::atomic<uint16_t> TimeOut{500};
  std::atomic<uint8_t> FPS{0};
  std::atomic<uint8_t> ColorFormat{0};
  std::atomic<uint8_t> ColorState{0};
  std::atomic<uint8_t> PatternType{0};

  std::atomic<int32_t> mFrameSize{0};
  std::atomic<int32_t> mLightMode{0};
  std::atomic<uint8_t> numLM{1};
  std::atomic<uint8_t> AECStatus{0};
  std::atomic<uint8_t> frameBufSize{0};
  std::atomic<int32_t> EEPROMSize{0};
  std::atomic<uint8_t> ButNum{0};
  std::atomic<uint8_t> WBBlackLevel{0};
  std::atomic<uint8_t> VFlip{0};
  std::atomic<uint8_t> HFlip{0};
  std::atomic<uint8_t> ledStat{0};
  std::atomic<uint8_t> imgProcessorSupported{0};

  // Ring of capture buffers and the work buffers, frameBufSize MiB each.
  std::unique_ptr<uint8_t[]> pUSBbits[3];
  std::unique_ptr<uint8_t[]> pTempMap;
  std::unique_ptr<uint8_t[]> pTempWBMap;
  size_t bufferBytes = 0;

  std::atomic<bool> fReady{false};
  std::atomic<uint8_t> BufNum{0};
  std::atomic<int32_t> threadStatus{0};
  std::atomic<bool> bThreadShouldStop{false};
  std::atomic<bool> bThreadStopped{true};
  std::atomic<bool> bThreadPause{false};
  std::atomic<uint8_t> numFramesToSkip{0};
  // Start reports of capture threads, so that a start is seen even when the
  // thread ended at once; launchTicket is the count when the last one began.
  uint64_t threadStarts = 0;
  uint64_t launchTicket = 0;

  std::mutex lockStartStop;
  std::condition_variable cvStartStop;
  // The capture thread, joined once it reported its stop so that a close
  // returns only after the thread let go of the camera and its device; a
  // thread that misses the stop handshake is detached and frees them itself.
  std::thread worker;
  ~Camera();
  std::mutex captureFrame_lock;
  std::mutex flags_lock;
  std::condition_variable frameEvent;  // with flags_lock: a frame or an error
  std::mutex buf_lock[3];
  std::mutex sendcmd_lock;

  // Light compensation and white-balance state. Host calls for one camera
  // are not meant to overlap; the lock keeps them from racing if they do.
  std::mutex compens_lock;
  std::array<double, 4> kCoef{};
  DeviceLc devlc;
  std::shared_ptr<QVRCompensHelper> qvrComp;

  std::wstring USBSerial() const;
  void SetUSBSerial(const std::wstring& serial);

 private:
  mutable std::mutex serial_lock_;
  std::wstring USBSerials_;
};

extern std::atomic<bool> DevIsLoaded;
extern std::atomic<bool> InternalLoad;
extern std::atomic<int32_t> CurDev;
extern std::atomic<uint8_t> NumOfU2Dev;
extern std::atomic<int32_t> AccessLevel;
// Serialises the reads of USB 2 cameras when more than one is open.
extern std::mutex bufU2_lock;

// pid2feature: the product's feature bits, 0 for an unknown product.
uint32_t FeatureMask(uint16_t pid);

std::shared_ptr<Camera> CameraAt(int slot);
void SetCameraAt(int slot, std::shared_ptr<Camera> camera);

// The first slot holding `did`, or 255 (also for id 0).
int32_t FindSlot(int32_t did);
std::shared_ptr<Camera> FindCamera(int32_t did);
// A camera of a loaded library: null with 5 (not loaded) or 4 (unknown id).
std::shared_ptr<Camera> LoadedCamera(int32_t did, int32_t* code);
// The camera a command reaches: while opening the one of slot CurDev,
// otherwise as LoadedCamera.
std::shared_ptr<Camera> CommandTarget(int32_t did, int32_t* code);

// Asks the capture thread to stop (true) and waits for it, or waits for a
// freshly started thread to report (false); bounded by the handshake time.
bool waitForThread(Camera& camera, bool stop);

}  // namespace vorn
