#pragma once
// Exposure, gain and automatic-exposure fields of the EEPROM, shared with the
// open operation.

#include <cstdint>

#include "libvorn/camera_table.h"

namespace vorn {

inline constexpr int32_t kMaxExposure = 4000;

// The exposure and gain slot (0 to 8) of a mode: (n f + l - 1) mod 9 for
// light l >= 1, (n f) mod 9 for light 0, the sum taken in 8 bits.
int ExposureSlot(uint8_t numLM, int32_t frameSize, int32_t light);

// The automatic-exposure light slot: (l - 1) mod 3, and 0 for light 0.
int AecLightSlot(int32_t light);

// `mode` is the camera whose modes and on/off flag are used; commands go to
// `target` (the same camera unless a host names them apart).
int32_t SetAECExOn(Camera& target, Camera& mode, const uint8_t* params, int32_t store);
int32_t GetAECParamsExOn(Camera& target, Camera& mode, uint8_t* params);

}  // namespace vorn
