#pragma once
// Small text and file utilities of the camera library's image code.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace Ostrel::Utils {

// printf-style formatting of the arguments below (no format checking: the
// format is the caller's). std::runtime_error("Error during formatting.")
// when the formatter reports an error.
std::string FormatList(const char* fmt, ...);

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  return FormatList(fmt, args...);
}

// " | " and then each character, or "." for one that is not printable.
void render_printable_chars(std::ostream& os, const char* chars, size_t n);

// Lines of eight bytes: the address of the first, ": ", the bytes as two
// lower-case hex digits separated by blanks and, with `printable`, " | " and
// the characters. The stream's fill and flags are restored afterwards.
void hex_dump(std::ostream& os, const void* bytes, size_t n, bool printable);
void hex_dump(std::ostream& os, const std::string& bytes, bool printable);

// Writes a whole file through a temporary file in the same directory renamed
// over `path`, so that a file being replaced is never seen half written.
// False when any step fails (the temporary file is then removed).
bool ReplaceFile(const std::string& path, const void* data, size_t n);

}  // namespace Ostrel::Utils
