#pragma once
// Conversions between UTF-8, UTF-16 and UTF-32 on the engine's text types.
// Malformed input raises the exceptions of the utf8cpp library
// (<utf8cpp/utf8.h>: utf8::invalid_utf8, utf8::not_enough_room,
// utf8::invalid_code_point, utf8::invalid_utf16, all std::exception), and no
// partial result is returned.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::common {

std::vector<std::uint16_t> Utf8ToUtf16(const std::string& utf8);
// One UTF-16 code unit per element: a character above U+FFFF takes two
// elements, its surrogate pair, although wchar_t could hold it whole.
std::wstring Utf8ToWide(const std::string& utf8);
std::u32string Utf8ToUtf32(const std::string& utf8);

std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units);
// A surrogate on its own is invalid UTF-16.
std::string Utf16CharToUtf8(std::uint16_t unit);
// Each element is taken as a UTF-16 code unit (its low 16 bits).
std::string WideToUtf8(const std::wstring& units);
// Converts exactly `count` units, then cuts the text before its first NUL, as
// fixed-size UTF-16 fields from documents are NUL-padded.
std::string Utf16BufferToUtf8(const std::uint16_t* units, std::size_t count);

// Well-formed UTF-8 as RFC 3629 defines it; the empty buffer is valid.
bool IsValidUtf8(const std::vector<std::uint8_t>& bytes);

}  // namespace qz::common
