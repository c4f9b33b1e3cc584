#pragma once
// Byte buffers as barcodes and chips deliver them: decoding of Cyrillic text
// in single-byte encodings, a printable rendering, and small helpers.

#include <cstdint>
#include <string>
#include <vector>

namespace qz::common {

// Values of the format argument of DecodeByteBuffer.
enum ByteBufferEncoding : int {
  Utf8 = 2,              // taken as UTF-8 without any check
  Windows1251 = 4,       // byte 0x98 is undefined
  Koi8R = 8,             // byte 0x95 is U+2022 BULLET
  Iso8859_5 = 16,        // bytes 0x80-0x9F are U+0080-U+009F
  CyrillicEscapes = 32,  // 0x84 followed by one byte selecting a Cyrillic letter
};

// Code points of the bytes 0x80-0xFF; 0 marks an undefined byte.
extern const std::uint16_t kWindows1251CodePage[128];
extern const std::uint16_t kKoi8RCodePage[128];
extern const std::uint16_t kIso8859_5CodePage[128];

// UTF-8 text of the buffer. Throws std::invalid_argument "Unsupported format"
// for a format outside ByteBufferEncoding, and std::runtime_error for bytes
// the format does not define.
std::string DecodeByteBuffer(const std::vector<std::uint8_t>& bytes, int format);

// Bytes below 0x80 stand for themselves, the others for table[byte - 0x80];
// a 0 entry throws std::runtime_error "Byte buffer isn't encoded in this format".
std::string DecodeSingleByteCodepage(const std::vector<std::uint8_t>& bytes, const std::uint16_t table[128]);

// Printable bytes (0x20-0x7E) are kept. Any other byte is replaced by
// `replacement` with mode 8, throws std::invalid_argument with mode 2, and is
// dropped with any other mode.
std::string ByteBufferToPrintable(const std::vector<std::uint8_t>& bytes, int mode, int replacement);

std::vector<std::uint8_t> StringToByteBuffer(const std::string& text);
// `size` zero bytes; a negative size throws std::length_error.
std::vector<std::uint8_t> MakeByteBuffer(int size);

}  // namespace qz::common
