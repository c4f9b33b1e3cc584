#pragma once
// EEPROM transfers of up to 58 bytes a page (commands 0xE4 read, 0xE5
// write), the region copy behind the factory settings, and the EEPROM image
// format of DumpEEPROM and UploadEEPROM:
//   u16 magic 0x2A19 (bytes 19 2A), u16 region mask (big-endian), 12 zero
//   bytes, then per set mask bit in ascending order: u16 start, u16 length
//   (both big-endian) and the region's bytes.

#include <cstddef>
#include <cstdint>

#include "libvorn/camera_table.h"

namespace vorn {

inline constexpr uint32_t kPageBytes = 58;
inline constexpr uint16_t kImageMagic = 0x2A19;
inline constexpr size_t kImageHeader = 16;
inline constexpr uint32_t kSettingsRegion = 0x100;
inline constexpr uint32_t kFactoryRegion = 0x800;
inline constexpr uint32_t kRegionBytes = 0x300;

struct EEPROM_REG_DESC {
  uint16_t region = 0;
  uint16_t start = 0;
  uint16_t length = 0;
  const uint8_t* data = nullptr;  // inside the image, not a copy
};

// Reads `length` bytes at `address`; 0, -101 for a null output, or the
// negated code of the first failed page read.
int32_t DumpRegionEEPROM32(Camera& camera, uint32_t address, uint32_t length, uint8_t* out);
// Writes bytes in pages; 0 or the code of the first failed page (earlier
// pages stay written).
int32_t WriteRegionEEPROM32(Camera& camera, uint32_t address, const uint8_t* data, size_t length);
// Copies the 768-byte region at `from` to `to`, page by page.
int32_t CopyRegionEEPROM(Camera& camera, uint16_t from, uint16_t to);

// Finds one region (a single mask bit) in an image; 0 with `desc` filled, or -1.
int32_t GetRegion(EEPROM_REG_DESC* desc, uint16_t region, const uint8_t* image, size_t size);

// Reads a blank-padded text field, trimmed; 0, the size needed when `buf` is
// null, -3 when `size` is too small, or the negated code of a failed read.
int32_t GetUsbString(Camera& camera, char* buf, size_t size, uint16_t address, uint16_t length);

}  // namespace vorn
