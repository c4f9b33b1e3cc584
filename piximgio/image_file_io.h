#pragma once
// The single door through which the system reads and writes image files. A
// file is named by a path (an ordinary file; "mem://<address>.<count>", bytes
// the process holds in memory; "dev://<address>", a registered image device)
// or handed over as a BinaryStream. Reading recognises the format from the
// content, never from the name; writing takes it from the information record
// or else from the extension.
//
// Results: 0 success; -1 bad argument, unknown format, no writer for the
// format, missing page-list entry or a codec's own refusal; -3 the stream
// cannot be opened or rewound (the stream logs why); -6 a "dev://" address
// that is null or not registered; -7 WebP; other negative codes come from the
// codecs and devices. Messages collect in the stream's error log.

#include "piximg/pix_img.h"
#include "piximgio/binary_stream.h"
#include "piximgio/image_file_info.h"

namespace piximgio {

inline constexpr int kDefaultMaxWidth = 25000;
inline constexpr int kDefaultMaxHeight = 25000;

// ---- stream entries: the stream stays the caller's and stays open ----------

// 0 with the format in *format, or -3 (format untouched) when the stream
// cannot rewind.
int DetectStreamFormat(int* format, BinaryStream* stream);
// Header only (type, size, channels) and, when info is given, the file
// information. The image must hold no pixels.
int ReadStreamPrototype(PixImg* image, BinaryStream* stream, ImageFileInfo* info, int page);
// Decodes into an allocated image.
int LoadStream(PixImg* image, BinaryStream* stream, int page);
// Fills the header, refuses a picture above the limits (a limit <= 0 means
// none) with -1, allocates with alignment 16 and decodes. After a failure the
// record may hold the header or pixels: release it with piximg::FreeImage.
int AllocAndLoad(PixImg* image, BinaryStream* stream, int page, int max_width = kDefaultMaxWidth,
                 int max_height = kDefaultMaxHeight);
// Writes with the writer of format; the writer opens the stream itself.
int SaveStream(BinaryStream* stream, const PixImg* image, FileFormat format, const ImageFileInfo* info,
               int page);

// ---- path entries: the front creates and destroys the stream ---------------

int ReadFileInfo(PixImg* image, ImageFileInfo* info, const char* path, int page);
int ReadFilePrototype(PixImg* image, const char* path, int page);
int LoadFile(PixImg* image, const char* path, int page);
int SaveFile(const char* path, const PixImg* image, const ImageFileInfo* info, int page);

// ---- in-process image devices ("dev://<address>") --------------------------

// An object of this process that produces or consumes images itself. The
// front passes its results back unchanged.
class ImageDevice {
 public:
  virtual int Save(const PixImg* image) = 0;
  virtual int Load(PixImg* image) = 0;
  virtual int ReadPrototype(PixImg* image, ImageFileInfo* info) = 0;
  virtual ~ImageDevice() = default;
};

// A "dev://" path reaches only a registered device, so that no text can make
// the front call through an arbitrary address. Unregister a device before
// destroying it, and not while a call through its path is running.
void RegisterImageDevice(ImageDevice* device);
void UnregisterImageDevice(ImageDevice* device);

}  // namespace piximgio

// piximgio::SaveFile without an information record.
int SaveMinImage(const char* path, const PixImg* image, int page = 0);
