#pragma once
// The two path forms that do not name files: "mem://<address>.<count>" for
// image bytes the process holds in memory and "dev://<address>" for a
// registered in-process image device.

#include <cstddef>
#include <cstdint>

#include "piximg/pix_img.h"
#include "piximgio/image_file_info.h"

namespace piximgio {

// Parses "mem://%p.%lu": a hexadecimal address (optionally 0x), a dot, a
// decimal count; anything after a further dot is ignored. 0, or -1 when either
// number is missing or out of range.
int ParseMemUri(const char* path, const std::uint8_t** address, std::uint64_t* size);

// -1 for a null path; -6 when the address is missing, null or not a registered
// device; otherwise the device's own result.
int DevReadPrototype(PixImg* image, ImageFileInfo* info, const char* path);
int DevLoad(PixImg* image, const char* path);
int DevSave(const char* path, const PixImg* image, const ImageFileInfo* info);

}  // namespace piximgio
