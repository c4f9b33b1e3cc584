#pragma once
// What the TIFF reader and writer share: library handles over a BinaryStream,
// the routing of library messages into a stream's error log, and the
// compression kinds of ImageFileInfo.
//
// Every handle carries its own message handlers (the library's per-handle
// handlers), so a message of one call reaches only the log of that call's
// stream and no call changes a setting another call depends on. The
// library's process-wide handlers are switched off once, for messages that
// belong to no handle.

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>

#include "piximgio/binary_stream.h"

namespace piximgio {

// Formats a library message (at most 4095 bytes) and appends it to the error
// log of the stream given as user data. Answers 1: the message is handled.
int ReportTiffError(TIFF* tif, void* stream, const char* module, const char* format,
                    va_list args);

namespace tiff_internal {

// Bytes and messages of one library handle: the bytes move through io, the
// messages go to log (none when log is null).
struct TiffClient {
  BinaryStream* io;
  BinaryStream* log;
};

// Opens a handle named "MINTIFF" in the given mode over client.io; null when
// the library refuses (its message then is in client.log). The client must
// outlive the handle.
TIFF* OpenTiffHandle(TiffClient& client, const char* mode);

// Closes the handle on every path.
class TiffHandle {
 public:
  explicit TiffHandle(TIFF* tif = nullptr) : tif_(tif) {}
  ~TiffHandle() { Close(); }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  TIFF* get() const { return tif_; }
  explicit operator bool() const { return tif_ != nullptr; }
  void Close() {
    if (tif_ != nullptr) TIFFClose(tif_);
    tif_ = nullptr;
  }
  void Reset(TIFF* tif) {
    Close();
    tif_ = tif;
  }
  TIFF* Release() {
    TIFF* tif = tif_;
    tif_ = nullptr;
    return tif;
  }

 private:
  TIFF* tif_;
};

// ImageFileInfo compression kind (0 none, 1 LZW, 2 Deflate, 3 PackBits, 4
// JPEG, 5 CCITT RLE, 6 Group 3, 7 Group 4) from the Compression tag and back.
int CompressionKindFromTag(std::uint32_t tag);
std::uint16_t CompressionTagFromKind(int kind);

// Scratch memory from the library's allocator, released on every path.
class TiffBuffer {
 public:
  explicit TiffBuffer(tmsize_t size) : data_(size > 0 ? _TIFFmalloc(size) : nullptr) {}
  ~TiffBuffer() {
    if (data_ != nullptr) _TIFFfree(data_);
  }
  TiffBuffer(const TiffBuffer&) = delete;
  TiffBuffer& operator=(const TiffBuffer&) = delete;
  std::uint8_t* get() const { return static_cast<std::uint8_t*>(data_); }

 private:
  void* data_;
};

}  // namespace tiff_internal
}  // namespace piximgio
