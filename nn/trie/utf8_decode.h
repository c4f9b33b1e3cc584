#pragma once
// The UTF-8 decoding of the trie dictionary: codepoints are read from a lead
// byte and the continuation bytes it announces, which are taken as they are
// (only their low six bits count). Bytes past the end of the string read as
// 0, so a string that ends inside a codepoint is never read beyond its end.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dedirevev {

// The number of bytes a lead byte announces (1 to 4); 0 for a byte that
// cannot lead a codepoint (10xxxxxx, 11111xxx).
inline int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The codepoint that begins at pos and its length in bytes, or -1 (and
// length 0) for a byte that cannot lead one.
std::int32_t TryDecodeUtf8(const std::string& text, std::size_t pos, int* length);

// Throws std::invalid_argument "Invalid UTF-8 encoding".
[[noreturn]] void ThrowInvalidUtf8();

// The codepoint that begins at pos, and pos moves past it (1 to 4 bytes). A
// byte that cannot lead one throws std::invalid_argument "Invalid UTF-8
// encoding".
inline std::int32_t DecodeUtf8Next(const std::string& text, std::size_t& pos) {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
    return static_cast<unsigned char>(text[pos++]);
  }
  int length = 0;
  const std::int32_t code = TryDecodeUtf8(text, pos, &length);
  if (length == 0) ThrowInvalidUtf8();
  pos += static_cast<std::size_t>(length);
  return code;
}

// The codepoint that begins at pos.
inline std::int32_t DecodeUtf8At(const std::string& text, std::size_t pos) { return DecodeUtf8Next(text, pos); }

}  // namespace dedirevev
