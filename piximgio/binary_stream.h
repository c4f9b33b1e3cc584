#pragma once
// The byte stream every codec reads and writes through, so that one reader or
// writer serves files and memory alike, and the error log that collects one
// line per problem for the caller to read after a failed call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace piximgio {

class BinaryStream {
 public:
  // Mode 0 read only, 1 write (create, truncate), 2 read and write (create).
  // 0 on success, negative on failure.
  virtual int Open(int mode) = 0;
  // Bytes copied (at most count); 0 at the end of the data; negative on error.
  virtual std::int64_t Read(void* buffer, std::size_t count) = 0;
  // Bytes accepted (at most count); negative on error.
  virtual std::int64_t Write(const void* data, std::size_t count) = 0;
  // whence 0 from the start, 1 from the current position, 2 from the end.
  // Returns the new absolute position, negative on failure; a rewind succeeded
  // only when the result is exactly 0.
  virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
  // Appends one line to the error log. Never throws: the codecs call it from
  // inside C libraries that cannot pass exceptions on.
  virtual void ReportError(const char* text) = 0;
  // Name for messages: the path of a file stream, null for other streams.
  virtual const char* GetName() = 0;
  // Every byte of a stream held in memory that stays unchanged while the
  // stream lives, and their count: a reader may then take them in place
  // instead of copying them out. Null (count untouched) for other streams.
  virtual const std::uint8_t* ContiguousBytes(std::uint64_t* count) const {
    (void)count;
    return nullptr;
  }
  virtual ~BinaryStream() = default;
};

// Owns the error log; still abstract.
class BinaryStreamErrorHandling : public BinaryStream {
 public:
  BinaryStreamErrorHandling();
  BinaryStreamErrorHandling(const BinaryStreamErrorHandling&) = delete;
  BinaryStreamErrorHandling& operator=(const BinaryStreamErrorHandling&) = delete;

  void ReportError(const char* text) override;
  const char* GetName() override;

  // The lines reported so far, joined by single newlines, NUL-terminated;
  // empty when nothing was reported.
  const char* GetErrorText() const { return error_log_.data(); }

 private:
  std::vector<char> error_log_;  // always ends with its NUL
};

}  // namespace piximgio
