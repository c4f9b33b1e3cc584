#include "piximgio/front/format_detection.h"

#include <cstdint>
#include <cstring>

#include "piximgio/image_file_io.h"

namespace piximgio {

namespace {

// The JP2 signature box followed by a file-type box of brand "jp2 ".
constexpr std::uint8_t kJp2Signature[kSignatureBytes] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20,
                                                         0x0D, 0x0A, 0x87, 0x0A, 0x00, 0x00, 0x00, 0x14,
                                                         0x66, 0x74, 0x79, 0x70, 0x6A, 0x70, 0x32};

FileFormat FormatFromSignature(const std::uint8_t* b) {
  if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return FMT_TIFF;
  if (b[0] == 0xFF && b[1] == 0xD8) return FMT_JPEG;
  if (std::memcmp(b, kJp2Signature, kSignatureBytes) == 0) return FMT_JPEG2000;
  if (b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51) return FMT_JPEG2000;
  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return FMT_PNG;
  if (std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return FMT_WEBP;
  return FMT_UNKNOWN;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

}  // namespace

int DetectStreamFormat(int* format, BinaryStream* stream) {
  if (format == nullptr || stream == nullptr) return piximg::CONTRACT_VIOLATION;
  if (stream->Seek(0, 0) != 0) return piximg::IO_ERROR;
  *format = FMT_UNKNOWN;
  std::uint8_t head[kSignatureBytes] = {};
  const std::int64_t n = stream->Read(head, sizeof head);
  if (n == kSignatureBytes) *format = FormatFromSignature(head);
  if (*format == FMT_UNKNOWN && n >= 1 && IsTextStream(stream)) *format = FMT_LST;
  return 0;
}

bool IsTextStream(BinaryStream* stream) {
  if (stream->Seek(0, 0) != 0) return false;
  SkipUtf8Bom(stream);
  std::uint8_t bytes[kTextTestBytes];
  const std::int64_t n = stream->Read(bytes, sizeof bytes);
  if (n < 0) return false;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t c = bytes[i];
    if (!((c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D))) return false;
  }
  return true;
}

void SkipUtf8Bom(BinaryStream* stream) {
  std::uint8_t bom[3] = {};
  if (stream->Read(bom, 3) == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF) return;
  stream->Seek(0, 0);
}

FileFormat FormatFromExtension(const char* path) {
  if (path == nullptr) return FMT_UNKNOWN;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return FMT_UNKNOWN;
  const char* ext = dot + 1;
  if (EqualsIgnoringCase(ext, "jpg") || EqualsIgnoringCase(ext, "jpeg")) return FMT_JPEG;
  if (EqualsIgnoringCase(ext, "tif") || EqualsIgnoringCase(ext, "tiff")) return FMT_TIFF;
  if (EqualsIgnoringCase(ext, "png")) return FMT_PNG;
  if (EqualsIgnoringCase(ext, "webp")) return FMT_WEBP;
  if (EqualsIgnoringCase(ext, "lst") || EqualsIgnoringCase(ext, "txt")) return FMT_LST;
  return FMT_UNKNOWN;
}

}  // namespace piximgio
