#pragma once
// Reading whole files into memory. Results are the plain image-core codes:
// 0 success, -1 BAD_ARGS (null path), -2 NO_MEMORY, -5 FILE_ERROR. The readers
// never throw for file problems.

#include <cstdint>
#include <string>

namespace qz::common {

// Bytes owned by the record: `data` is an array from new[] (or null) that the
// record releases with delete[].
struct ByteBlock {
  char* data = nullptr;
  std::int64_t size = 0;

  ByteBlock() = default;
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;
  ByteBlock(ByteBlock&& other) noexcept;
  ByteBlock& operator=(ByteBlock&& other) noexcept;
  ~ByteBlock();
};

// Replaces out's bytes with the file's. An empty file gives 0 with null data.
// On every failure out is left empty (null data, size 0): a missing or
// unreadable file and anything that is not a regular file (a directory, a
// pipe, a device) give -5, a failed allocation -2.
int ReadBinaryFile(const char* path, ByteBlock& out);

// Replaces out with the file's whole content, read in binary mode (line ends
// stay as they are). Only regular files are read. On failure (-1, -5) out is
// unchanged.
int ReadTextFile(const char* path, std::string& out);

}  // namespace qz::common
