#pragma once
// LED sets, light modes and frame-size modes: the pieces the open operation
// shares with the exported setters.

#include <cstdint>
#include <memory>

#include "libvorn/camera_table.h"

namespace vorn {

// The LED set switched on with a light mode: 1 for white (2), 2 for
// ultraviolet (3), none otherwise (infrared included).
uint8_t LedSetOf(int32_t light);

int32_t SetLedExOn(Camera& camera, int32_t selector, int32_t value);
int32_t SetAutoWhiteBalanceOn(Camera& camera, int32_t on);

// Stops the capture thread, selects the mode, takes the new geometry and
// starts a new thread: 0, 9 (thread handshake), 101 (unusable geometry) or a
// command's code (the thread then stays stopped).
int32_t SetCOMBOn(const std::shared_ptr<Camera>& camera, int32_t mode, int32_t light);

}  // namespace vorn
