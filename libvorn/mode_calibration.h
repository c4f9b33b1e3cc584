#pragma once
// Mode calibration: one light-compensation map per mode (light mode, frame
// size mode) for the cameras that the QVR compensation helper does not
// serve. A calibration run leaves the raw frame, the full-resolution map and
// the reduced map of the current mode as files in the current directory;
// the reduced map can be stored in the camera's EEPROM. At run time the
// EEPROM wins; otherwise the full-resolution map comes from the calibration
// cache, which is filled from the camera's flash drive the first time.
//
// EEPROM block (little-endian):
//   0xB00  i64 time stamp, seconds since 1970 (all 0xFF: no calibration)
//   0xB08  u8 map width w       0xB09  u8 map height h
//   0xB0E + k x (w x h x 2)  map k (k = map index), w x h uint16
// On a camera served by the QVR helper the block at 0xB00 is the helper's.

#include <cstdint>
#include <string>

#include "libvorn/camera_table.h"

namespace vorn {

inline constexpr uint32_t kCalibrationBlock = 0xB00;
inline constexpr uint32_t kCalibrationMaps = 0xB0E;
inline constexpr int kReducedMapWidth = 32;

// Frame size modes of a product: 2 for 0x0806, 5 for every other.
int FrameSizeCount(const Camera& camera);
// light x N + frameSize; -1 for a light outside 0 to 3 or a frame size
// outside 0 to N - 1 (the camera reports its modes: they are not trusted).
int LC_getMapIndex(const Camera& camera, int frameSize, int light);
int LC_getCurMapIndex(const Camera& camera);

// 0 when the current mode's entry is usable (with or without a map: a failed
// load is not retried), else a code: 101 for a mode outside the table, 3 when
// memory runs out, 1 when no map was found, or the failed EEPROM read's code.
int LoadCurModeCalibration(const std::shared_ptr<Camera>& camera, const std::wstring& suffix);

// The EEPROM's calibration time stamp (-1: none); the read's code.
int32_t GetLCTimeStampOn(Camera& camera, uint64_t* timeStamp);
bool checkEECalibration(Camera& camera);

}  // namespace vorn
