#pragma once
// The camera driver library's C interface: up to eight USB document cameras,
// each addressed by its 16-bit device id (kept in the camera's EEPROM).
//
// Every function answers an int32 code unless said otherwise:
//   0 success; 1 open failed or a reply did not echo its command; 3 out of
//   memory while opening; 4 unknown device id or no camera; 5 library not
//   opened; 9 time-out; 12 refused by the camera or not supported by the
//   product; 101 bad argument or mode; 102 USB layer unusable; 103 interface
//   not claimable; negative: a USB library error passed through.
// No C++ exception ever leaves these functions.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(LIBVORN_BUILD)
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

// The codes of the comment above by name (the numbers are the interface; the
// names only spell them).
#define KR_OK 0         // success
#define KR_FAILED 1     // open failed, or a reply did not echo its command
#define KR_NOMEMORY 3   // out of memory while opening
#define KR_NODEV 4      // unknown device id, or no camera
#define KR_NOTINIT 5    // library not opened
#define KR_TIMEOUT 9    // time-out
#define KR_REFUSED 12   // refused by the camera, or not supported by the product
#define KR_BADARG 101   // bad argument or mode
#define KR_USBOPEN 102  // USB layer unusable
#define KR_CLAIM 103    // interface not claimable

// The handle type of libusb, opaque here: the library never needs libusb's
// header in its interface.
struct libusb_device_handle;

// Opening and closing
VORN_API int32_t OpenAllCameras(void);
VORN_API int32_t OpenAllCamerasEx(void* reserved);
VORN_API int32_t CloseAllCameras(void);
VORN_API int32_t CloseCamera(int32_t did);

// Table and ids
VORN_API void GetConnectedCameras(int32_t ids[8]);
VORN_API int32_t SetCurrentCamera(int32_t did);
VORN_API int32_t VRCM3_OpenDriver(int32_t did);
VORN_API struct libusb_device_handle* OpenDevDriver(int32_t slot);
VORN_API struct libusb_device_handle* OpenDriverByDID(int32_t did);
VORN_API int32_t GetDevicePID(int32_t did, int32_t* pid);
VORN_API int32_t GetDeviceVer(int32_t did, uint16_t* ver);
VORN_API int32_t GetPatternType(int32_t did, uint8_t* code);

// Capture threads
VORN_API int32_t GetThreadPauseState(int32_t did);
VORN_API int32_t SetThreadPause(int32_t did, int32_t pause);

// Frames. ItfCaptureFrame's third argument is accepted and ignored.
VORN_API int32_t ItfCaptureFrame(int32_t did, uint8_t* out, int32_t unused);
VORN_API int32_t GetImageLive(int32_t did, uint8_t* out, int32_t compensate);
VORN_API int32_t GetRGBFrame2(int32_t did, uint8_t* out, bool demosaic, bool rgb, bool flip,
                              int32_t stride, int32_t compensate);
VORN_API int32_t GetRGBFrame(int32_t did, uint8_t* out, bool demosaic, bool rgb, bool flip,
                             int32_t stride);
VORN_API void DecodeBayerBilinear(const uint8_t* src, uint8_t* dst, bool demosaic, bool rgb,
                                  int32_t width, int32_t height, bool flip, bool greenFirst,
                                  bool blueSide, int32_t stride);

// Geometry and state
VORN_API int32_t GetHRes(int32_t did);
VORN_API int32_t GetVRes(int32_t did);
VORN_API int32_t GetStretchHeight(int32_t did);
VORN_API int32_t GetColorState(int32_t did);
VORN_API int32_t GetUSBSpeed(int32_t did);
VORN_API int32_t GetUSBMode(int32_t did);
VORN_API int32_t GetFrameSizeMode(int32_t did, int32_t* mode);
VORN_API int32_t GetLightMode(int32_t did, uint8_t* mode);
VORN_API int32_t GetButtonsNumber(int32_t did);
VORN_API int32_t GetEEPROMSize(int32_t did);
VORN_API int32_t GetFWVersion(int32_t did);

// Raw commands and registers
VORN_API int32_t SendCommand(int32_t did, uint8_t block[64]);
VORN_API int32_t GetReg(int32_t did, uint8_t block[64]);
VORN_API int32_t SetReg(int32_t did, uint8_t block[64]);
VORN_API int32_t GetCMOSReg(int32_t did, int32_t reg, uint8_t* first, uint8_t* second);
VORN_API int32_t SetCMOSReg(int32_t did, int32_t reg, int32_t first, int32_t second);
VORN_API int32_t GetCMOSRegister(int32_t did, int32_t reg, uint8_t* first, uint8_t* second);
VORN_API int32_t SetCMOSRegister(int32_t did, int32_t reg, int32_t first, int32_t second);
VORN_API int32_t GetEEPROMReg(int32_t did, int32_t bank, int32_t reg, uint8_t* out,
                              int32_t reserved);
VORN_API int32_t SetEEPROMReg(int32_t did, int32_t bank, int32_t reg, int32_t value,
                              int32_t reserved);
VORN_API int32_t GetEEPROMRegister(int32_t did, int32_t reg, uint8_t* out);
VORN_API int32_t SetEEPROMRegister(int32_t did, int32_t reg, int32_t value);
VORN_API int32_t GetButtonStatus(int32_t did, uint8_t* pressed);
VORN_API int32_t GetButtonStatusEx(int32_t did, int32_t* mask);
VORN_API int32_t CapacityMode(int32_t did, int32_t value);
VORN_API int32_t EnableFlashDrive(int32_t did, int32_t on);

// Exposure, gain and automatic exposure
VORN_API int32_t SetExposition(int32_t did, int32_t value, int32_t store);
VORN_API int32_t GetExposition(int32_t did, int32_t* value);
VORN_API int32_t SetGlobalGain(int32_t did, int32_t gain, int32_t store);
VORN_API int32_t GetGlobalGain(int32_t did, int32_t* gain);
VORN_API int32_t SetAEC(int32_t did, const uint8_t params[7], int32_t store);
VORN_API int32_t SetAECEx(int32_t did, int32_t slot, const uint8_t params[7], int32_t store);
VORN_API int32_t GetAECParams(int32_t did, uint8_t params[7]);
VORN_API int32_t GetAECParamsEx(int32_t did, int32_t slot, uint8_t params[7]);
VORN_API int32_t CheckAEC(int32_t did, uint8_t* level, uint8_t* real, uint32_t* exposure,
                          int32_t* gain);
VORN_API int32_t SetExpCoef(int32_t did, const uint8_t values[16], int32_t store);
VORN_API int32_t GetExpCoef(int32_t did, uint8_t values[16]);

// LEDs, light modes, frame-size modes, flips and offsets
VORN_API int32_t SetLed(int32_t did, int32_t state);
VORN_API int32_t SetLedEx(int32_t did, int32_t selector, int32_t value);
VORN_API int32_t SetLedBrightness(int32_t did, int32_t led, int32_t value, int32_t store);
VORN_API int32_t SetLedsBrightness(int32_t did, const uint8_t values[8]);
VORN_API int32_t GetLightSet(int32_t did, uint8_t values[8]);
VORN_API int32_t SetLightMode(int32_t did, int32_t mode);
VORN_API int32_t SetFrameSizeMode(int32_t did, int32_t mode, int32_t light);
VORN_API int32_t SetCOMB(int32_t did, int32_t mode, int32_t light);
VORN_API int32_t SetHFlip(int32_t did, int32_t on, int32_t store);
VORN_API int32_t SetVFlip(int32_t did, int32_t on, int32_t store);
VORN_API int32_t GetHFlip(int32_t did);
VORN_API int32_t GetVFlip(int32_t did);
VORN_API int32_t SetMasterMode(int32_t did, int32_t mode);
VORN_API int32_t GetMasterMode(int32_t did, uint8_t* mode);
VORN_API int32_t SetRowOffset(int32_t did, int32_t offset, int32_t store);
VORN_API int32_t SetColumnOffset(int32_t did, int32_t offset, int32_t store);
VORN_API int32_t GetRowOffset(int32_t did, int32_t* offset);
VORN_API int32_t GetColumnOffset(int32_t did, int32_t* offset);

// White balance. Gains 1 to 4 apply to the four channels of the Bayer
// tiles, brought to the order of pattern code 0xC1; a gain g multiplies by
// 1 + g / 128. `store` (low byte) also keeps them in the EEPROM slot of the
// current light mode (not in light mode 0). GetWhiteBalance reports the
// stored gains. WhiteBalance balances a white target in the middle of the
// frame (101 when the frame has no central cells); WBState measures the
// channel ratios of the frame last fetched by GetRGBFrame2 (1 when balanced).
VORN_API int32_t SetWhiteBalance(int32_t did, uint32_t g1, uint32_t g2, uint32_t g3, uint32_t g4, int32_t store);
VORN_API int32_t GetWhiteBalance(int32_t did, uint32_t* g1, uint32_t* g2, int32_t* g3, int32_t* g4);
VORN_API int32_t SetAutoWhiteBalance(int32_t did, int32_t on);
VORN_API int32_t WhiteBalance(int32_t did, int32_t store);
VORN_API int32_t WBState(int32_t did, double out[4]);

// Light-compensation calibration (GetImageLive with compensate 1 applies it).
// CalibrateCurMode: the camera looks at a uniform target in the current
// light and frame size mode. Cameras with a compensation helper (product
// 0x0806) build the light's map in memory (light modes 1 to 3, else 101);
// the others write <serial>_<ir|wh|uv|->N_raw.dat, ...<suffix>.dat and
// ..._ee.dat into the current directory and use the new map at once.
// WriteModeCalibrationToEEPROM (factory access, else -1) stores the reduced
// map of a mode read from `directory`: 1 without a complete file, nothing
// written; a failed time stamp or size write gives its code negated, a
// failed map piece its code. GetLCTimeStamp: the EEPROM's calibration time
// (-1 when there is none). WriteIPCalibrationToEEPROM (factory access, else
// -1; 12 without a helper) stores the helper's changed maps.
VORN_API int32_t CalibrateCurMode(int32_t did, const wchar_t* suffix);
VORN_API int32_t WriteModeCalibrationToEEPROM(int32_t did, const wchar_t* directory, int32_t frameSize,
                                              int32_t light);
VORN_API int32_t GetLCTimeStamp(int32_t did, uint64_t* timeStamp);
VORN_API int32_t WriteIPCalibrationToEEPROM(int32_t did);

// EEPROM and identity
VORN_API int32_t SetDeviceID(int32_t did, int32_t newId);
VORN_API int32_t GetDeviceID(int32_t did, int32_t* out);
VORN_API int32_t SetDeviceVer(int32_t did, int32_t version);
VORN_API int32_t SetUsbSerialNumber(int32_t did, const char* text);
VORN_API int32_t GetUsbSerialNumber(int32_t did, char* buf, size_t size);
VORN_API int32_t SetUsbProduct(int32_t did, const char* text);
VORN_API int32_t GetUsbProduct(int32_t did, char* buf, size_t size);
VORN_API int32_t DumpEEPROM(int32_t did, uint32_t regions, uint8_t* out, size_t size);
VORN_API int32_t UploadEEPROM(int32_t did, uint16_t regions, const uint8_t* image, size_t size);
VORN_API int32_t CompareRegions(uint16_t a, uint16_t b, const uint8_t* image, size_t size);
VORN_API int32_t LoadFactorySettings(int32_t did);
VORN_API int32_t SaveFactorySettings(int32_t did);
VORN_API int32_t SetAccessKey(int32_t code);

// Kept for old hosts: no effect.
VORN_API int32_t SetVP(void);
VORN_API int32_t IsVPValid(void);
VORN_API int32_t InitEEPROM(void);
VORN_API int32_t SetGamma(void);
VORN_API int32_t GetGamma(int32_t did, uint8_t* a, int32_t* b);
VORN_API int32_t FabricDefaults(int32_t did);
VORN_API int32_t SaveFabricDefaults(int32_t did);
VORN_API int32_t RestoreFabricDefaults(int32_t did);
VORN_API int32_t PixelDebug(void);
VORN_API int32_t PixelDebugControl(void);
VORN_API int32_t PixelDebugRead(int32_t did, int32_t arg, int32_t* a, int32_t* b);
VORN_API int32_t ReadPixelCoord(int32_t did, int32_t arg, int32_t* a, int32_t* b);
VORN_API int32_t SavePixelCoord(void);
VORN_API int32_t SetPixelsAutoFix(void);
VORN_API int32_t GetPixelsAutoFix(void);

#ifdef __cplusplus
}
#endif
