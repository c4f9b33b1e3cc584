#pragma once
// Byte streams over POSIX file descriptors: one system call per Read, Write or
// Seek, no buffering of their own (the codecs buffer).

#include <cstdint>

#include "piximgio/binary_stream.h"

namespace piximgio {

// Holds a descriptor; still abstract (it does not know how to open one).
class BinaryFileDescriptorStream : public BinaryStreamErrorHandling {
 public:
  std::int64_t Read(void* buffer, std::size_t count) override;
  std::int64_t Write(const void* data, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, int whence) override;

 protected:
  int fd = -1;  // -1 while closed
};

class BinaryFileStream : public BinaryFileDescriptorStream {
 public:
  // path is not copied: it must outlive the stream.
  explicit BinaryFileStream(const char* path) : path_(path) {}
  ~BinaryFileStream() override;

  // Opens path (closing a descriptor already open). -3 with a logged
  // "Error opening '<path>' (<reason>)" line when it cannot, or when it names a
  // directory.
  int Open(int mode) override;
  const char* GetName() override { return path_; }

  // Logs the open failure with reason, or with the C library's text for errno
  // when reason is null. Always -3.
  int ReportOpenError(const char* reason = nullptr);

 private:
  void Close();

  const char* path_;
};

}  // namespace piximgio
