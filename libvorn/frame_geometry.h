#pragma once
// Taking a camera's 0x45 geometry reply into its table entry. The reply is
// the camera's word, so it is checked before any buffer is sized by it.

#include <cstdint>

#include "libvorn/camera_table.h"

namespace vorn {

inline constexpr uint64_t kMiB = 1u << 20;
inline constexpr uint8_t kMaxFrameBufferMiB = 16;

// Delivered pixels per row for a colour format; 0 for a format other than 0
// (one byte per pixel) and 1 (five bytes per four pixels).
int32_t DeliveredWidth(int32_t bytes_per_row, uint8_t color_format);

// Bytes read per frame: rows x bytes rounded up to whole packets (64-bit).
uint64_t CaptureSize(int32_t bytes_per_row, int32_t rows, int32_t packet_size);

// Bulk read time-out for a frame rate: 2000 / fps ms, 500 for fps 0.
uint16_t FrameTimeout(uint8_t fps);

// Applies bytes 3-6, 10, 12-14 of the reply (and, when `full`, the light-mode
// count of byte 2 and a non-zero black level of byte 15) under flags_lock.
// 101 when the frame cannot be delivered: a colour format other than 0 and
// 1, no pixels per row, fewer than three rows, or a frame larger than the
// camera's frame buffers; the width then reads 0.
int32_t ApplyGeometry(Camera& camera, const uint8_t* reply, bool full);

}  // namespace vorn
