#pragma once
// The 64-byte command channel (EP 0x01 out, EP 0x81 in) of one camera:
// block writes and reads with three tries each, the atomic command exchange
// with its echo check, and the EEPROM byte registers built on it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "libvorn/camera_table.h"

namespace vorn {

inline constexpr int kBlockSize = 64;
inline constexpr uint8_t kRefusedReply = 0xFC;

int32_t SetRegOn(Camera& camera, uint8_t* block);
int32_t GetRegOn(Camera& camera, uint8_t* block);
// One exchange under the camera's command lock; 0, 1 (no echo), 12 (0xFC),
// or the failed transfer's code. The reply replaces the block.
int32_t SendCommandOn(Camera& camera, uint8_t* block);

// Sends `code` with the given (byte index, value) pairs, all other bytes 0;
// the reply is copied to `reply` (64 bytes) when given.
int32_t SendCode(Camera& camera, uint8_t code, std::initializer_list<std::pair<int, uint8_t>> bytes = {},
                 uint8_t* reply = nullptr);

// EEPROM bytes by address (bank = high byte, register = low byte).
int32_t EepromWriteByte(Camera& camera, uint32_t address, uint8_t value);
int32_t EepromReadByte(Camera& camera, uint32_t address, uint8_t* value);

// "0xAB " per byte, for log lines.
std::string dataBufToString(const uint8_t* data, size_t n);

}  // namespace vorn
