#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks). Decoding
// reports a text it cannot read only by an empty result, so callers that take
// Base64 from outside need no exception handler.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::common {

std::string EncodeBase64(const unsigned char* data, std::size_t size);
// The number of characters EncodeBase64 gives for `size` bytes.
std::size_t Base64Length(std::size_t size);
// Writes those Base64Length(size) characters (no NUL) to out, so that a
// caller can encode straight into the storage of its final text.
void EncodeBase64To(const unsigned char* data, std::size_t size, char* out);
std::string ByteBufferToBase64(const std::vector<std::uint8_t>& bytes);

// Any byte outside the alphabet and "=" (blanks, line breaks, the URL-safe
// "-" and "_", bytes 0x80-0xFF) makes the whole result empty. Groups of four
// characters emit their bytes; a trailing group of fewer than four emits none.
std::vector<std::uint8_t> DecodeBase64(const std::string& text);

}  // namespace qz::common
