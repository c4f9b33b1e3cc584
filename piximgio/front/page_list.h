#pragma once
// Page lists: text files that name one image file per line. Page n of a list
// is page 0 of the file its entry n names, relative to the list's directory.
// An optional UTF-8 byte-order mark is skipped, lines are trimmed of spaces,
// tabs, CR and LF, empty lines and lines beginning ";" are skipped, "#stop" or
// "#end" ends the list, and entries are cut to 4095 bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "piximgio/binary_stream.h"

namespace piximgio {

// Lists may name lists; deeper nesting than this is refused with -1, which
// also ends a list that names itself.
inline constexpr int kMaxListNesting = 8;

// Copies entry index (from 0) into buffer, NUL-terminated and cut to fit. -1
// when there is no such entry or the buffer is unusable; a negative Open
// result is passed back.
int FindListEntry(char* buffer, int buffer_size, BinaryStream* stream, int index);

// The list's directory (up to its last '/' or '\\', or "." without one), "/"
// and the entry, always appended, even to an entry that begins with a slash.
std::string ResolveListEntryPath(std::string_view list_path, std::string_view entry);

// line without leading and trailing spaces, tabs, CR and LF.
std::string TrimLine(std::string_view line);

// -1 for a null text or buffer or buffer_size < 2; else copies what fits with
// a NUL and returns 0.
int CopyToBuffer(char* buffer, std::size_t buffer_size, const char* text);

}  // namespace piximgio
