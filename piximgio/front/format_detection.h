#pragma once
// Recognition of an image file's format from its first bytes, and of a
// writer's format from a file extension.

#include "piximgio/binary_stream.h"
#include "piximgio/image_file_info.h"

namespace piximgio {

// Bytes examined for the signatures of the compressed formats, and for the
// text test of page lists.
inline constexpr int kSignatureBytes = 23;
inline constexpr int kTextTestBytes = 1024;

// "jpg"/"jpeg", "tif"/"tiff", "png", "webp", "lst"/"txt" after the last dot,
// ignoring ASCII case; FMT_UNKNOWN otherwise or for null.
FileFormat FormatFromExtension(const char* path);

// True when the stream rewinds and its first 1024 bytes after an optional
// UTF-8 byte-order mark are printable or white space in the C locale.
bool IsTextStream(BinaryStream* stream);

// Leaves the position after a UTF-8 byte-order mark, or rewinds to 0.
void SkipUtf8Bom(BinaryStream* stream);

}  // namespace piximgio
