#include "libvorn/frame_geometry.h"

#include <mutex>

namespace vorn {

int32_t DeliveredWidth(int32_t bytes_per_row, uint8_t color_format) {
  if (color_format == 0) return bytes_per_row;
  if (color_format == 1) return bytes_per_row / 5 * 4;
  return 0;
}

uint64_t CaptureSize(int32_t bytes_per_row, int32_t rows, int32_t packet_size) {
  const uint64_t bytes = static_cast<uint64_t>(bytes_per_row > 0 ? bytes_per_row : 0) *
                         static_cast<uint64_t>(rows > 0 ? rows : 0);
  if (packet_size <= 0) return bytes;
  const uint64_t packet = static_cast<uint64_t>(packet_size);
  return (bytes + packet - 1) / packet * packet;
}

uint16_t FrameTimeout(uint8_t fps) { return fps == 0 ? 500 : static_cast<uint16_t>(2000 / fps); }

int32_t ApplyGeometry(Camera& camera, const uint8_t* reply, bool full) {
  const int32_t bytes_per_row = reply[3] << 8 | reply[4];
  const int32_t rows = reply[5] << 8 | reply[6];
  const uint8_t format = reply[12];
  std::lock_guard<std::mutex> guard(camera.flags_lock);
  camera.fReady = false;
  camera.BufNum = 0;
  if (full) {
    camera.numLM = reply[2];
    if (reply[15] != 0) camera.WBBlackLevel = reply[15];
  }
  camera.CaptHorRes = bytes_per_row;
  camera.VertRes = rows;
  camera.ColorState = reply[10] != 0 ? 1 : 0;
  camera.ColorFormat = format;
  camera.PatternType = reply[13];
  camera.FPS = reply[14];
  camera.TimeOut = FrameTimeout(reply[14]);
  camera.StretchHeight = rows - 2;
  const int32_t width = DeliveredWidth(bytes_per_row, format);
  const uint64_t size = CaptureSize(bytes_per_row, rows, camera.PacketSize);
  const uint64_t buffer = static_cast<uint64_t>(camera.frameBufSize) * kMiB;
  if (width == 0 || rows < 3 || size > buffer) {
    camera.HorRes = 0;
    camera.captSize = 0;
    return KR_BADARG;
  }
  camera.HorRes = width;
  camera.captSize = static_cast<int32_t>(size);
  return KR_OK;
}

}  // namespace vorn
