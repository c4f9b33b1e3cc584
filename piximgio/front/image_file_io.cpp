#include "piximgio/image_file_io.h"

#include <cstring>

#include "piximgio/binary_file_stream.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/codecs.h"
#include "piximgio/front/format_detection.h"
#include "piximgio/front/path_forms.h"
#include "piximgio/front/read_request.h"

namespace piximgio {

namespace internal {

namespace {

// The three readers of one codec.
struct CodecReaders {
  int (*read_prototype)(PixImg*, ImageFileInfo*, BinaryStream*, int);
  int (*load)(PixImg*, BinaryStream*, int);
  int (*alloc_and_load)(PixImg*, BinaryStream*, int, int, int);
};

int ReadWith(const CodecReaders& codec, const ReadRequest& r, BinaryStream* stream) {
  if (r.kind == ReadKind::kPrototype) return codec.read_prototype(r.image, r.info, stream, r.page);
  if (r.kind == ReadKind::kLoad) return codec.load(r.image, stream, r.page);
  return codec.alloc_and_load(r.image, stream, r.page, r.max_width, r.max_height);
}

int ReadDetected(const ReadRequest& r, int format, BinaryStream* stream) {
  switch (format) {
    case FMT_TIFF: return ReadWith({ReadTiffPrototype, LoadTiff, AllocAndLoadTiff}, r, stream);
    case FMT_JPEG: return ReadWith({ReadJpegPrototype, LoadJpeg, AllocAndLoadJpeg}, r, stream);
    case FMT_PNG: return ReadWith({ReadPngPrototype, LoadPng, AllocAndLoadPng}, r, stream);
    case FMT_JPEG2000: return ReadWith({ReadJp2Prototype, LoadJp2, AllocAndLoadJp2}, r, stream);
    case FMT_LST: return ReadListEntry(r, stream);
    case FMT_WEBP: return piximg::STRIPPED_VERSION;
    default:
      if (r.kind == ReadKind::kPrototype) stream->ReportError("unknown format");
      return piximg::CONTRACT_VIOLATION;
  }
}

}  // namespace

int ReadThroughStream(const ReadRequest& request, BinaryStream* stream) {
  if (stream == nullptr || request.image == nullptr) return piximg::CONTRACT_VIOLATION;
  const int opened = stream->Open(0);
  if (opened < 0) return opened;
  int format = FMT_UNKNOWN;
  const int detected = DetectStreamFormat(&format, stream);
  if (detected < 0) return detected;
  return ReadDetected(request, format, stream);
}

}  // namespace internal

namespace {

using internal::ReadKind;
using internal::ReadRequest;

bool HasPrefix(const char* path, const char* prefix) { return std::strncmp(path, prefix, 6) == 0; }

// Reading by path: the stream lives for this call only.
int ReadPath(const ReadRequest& request, const char* path) {
  if (path == nullptr || request.image == nullptr) return piximg::CONTRACT_VIOLATION;
  if (HasPrefix(path, "mem://")) {
    const std::uint8_t* address = nullptr;
    std::uint64_t size = 0;
    if (ParseMemUri(path, &address, &size) != 0) return piximg::CONTRACT_VIOLATION;
    BinaryMemoryReadonlyStream stream(address, size);
    return internal::ReadThroughStream(request, &stream);
  }
  if (HasPrefix(path, "dev://")) {
    if (request.kind == ReadKind::kPrototype) return DevReadPrototype(request.image, request.info, path);
    return DevLoad(request.image, path);
  }
  BinaryFileStream stream(path);
  return internal::ReadThroughStream(request, &stream);
}

}  // namespace

int ReadStreamPrototype(PixImg* image, BinaryStream* stream, ImageFileInfo* info, int page) {
  return internal::ReadThroughStream({ReadKind::kPrototype, image, info, page, 0, 0, 0}, stream);
}

int LoadStream(PixImg* image, BinaryStream* stream, int page) {
  return internal::ReadThroughStream({ReadKind::kLoad, image, nullptr, page, 0, 0, 0}, stream);
}

int AllocAndLoad(PixImg* image, BinaryStream* stream, int page, int max_width, int max_height) {
  return internal::ReadThroughStream({ReadKind::kAllocAndLoad, image, nullptr, page, max_width, max_height, 0},
                                     stream);
}

int SaveStream(BinaryStream* stream, const PixImg* image, FileFormat format, const ImageFileInfo* info,
               int page) {
  if (stream == nullptr || image == nullptr) return piximg::CONTRACT_VIOLATION;
  switch (format) {
    case FMT_TIFF: return SaveTiff(stream, image, info, page);
    case FMT_JPEG: return SaveJpeg(stream, image, info, page);
    case FMT_PNG: return SavePng(stream, image, info, page);
    case FMT_WEBP: return piximg::STRIPPED_VERSION;
    default: return piximg::CONTRACT_VIOLATION;  // no writer for page lists, JPEG 2000 or unknown formats
  }
}

int ReadFileInfo(PixImg* image, ImageFileInfo* info, const char* path, int page) {
  return ReadPath({ReadKind::kPrototype, image, info, page, 0, 0, 0}, path);
}

int ReadFilePrototype(PixImg* image, const char* path, int page) {
  return ReadFileInfo(image, nullptr, path, page);
}

int LoadFile(PixImg* image, const char* path, int page) {
  return ReadPath({ReadKind::kLoad, image, nullptr, page, 0, 0, 0}, path);
}

int SaveFile(const char* path, const PixImg* image, const ImageFileInfo* info, int page) {
  if (path == nullptr || image == nullptr) return piximg::CONTRACT_VIOLATION;
  if (HasPrefix(path, "dev://")) return DevSave(path, image, info);
  const FileFormat format = info != nullptr && info->format != FMT_UNKNOWN
                                ? static_cast<FileFormat>(info->format)
                                : FormatFromExtension(path);
  if (format == FMT_UNKNOWN) return piximg::CONTRACT_VIOLATION;
  BinaryFileStream stream(path);
  return SaveStream(&stream, image, format, info, page);
}

}  // namespace piximgio

int SaveMinImage(const char* path, const PixImg* image, int page) {
  return piximgio::SaveFile(path, image, nullptr, page);
}
