#pragma once
// FX3 boot images and their download into a camera's controller.
//
// Image: "CY", bImageCTL (bit 0 clear: executable), bImageType 0xB0, then
// sections {u32 length in words, u32 address, data}; a section of length 0
// ends the list and names the entry point; a u32 checksum (the sum of all
// section data words) follows. All values little-endian.

#include <cstdint>
#include <string>
#include <vector>

#include "libvorn/usb_backend.h"

namespace vorn {

// The longest section a file image may hold.
inline constexpr uint32_t kFirmwareSectionBuffer = 524288;

// Downloads the image at `path` (a disk file, else the library's own image of
// that name); 0, -2 not found anywhere, -22 refused.
int fx3_download(UsbDevice& h, const std::wstring& path);

// Downloads an image file from disk; 0, -2 not found, -22 refused.
int cyusb_download_fx3(UsbDevice& h, const std::wstring& path);

// The library's own image lookup: slashes trimmed and doubled ones
// collapsed. False for a missing name or a directory.
std::string NormaliseResourceName(const std::string& name);
bool FindBuiltinFirmware(const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace vorn
