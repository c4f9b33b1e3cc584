#include "piximgio/binary_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "piximg/pix_img.h"

namespace piximgio {

namespace {

// strerror_r comes in a GNU and an XSI shape; take the text from either.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* ErrorText(const char* result, const char*) { return result; }

}  // namespace

std::int64_t BinaryFileDescriptorStream::Read(void* buffer, std::size_t count) {
  return ::read(fd, buffer, count);
}

std::int64_t BinaryFileDescriptorStream::Write(const void* data, std::size_t count) {
  return ::write(fd, data, count);
}

std::int64_t BinaryFileDescriptorStream::Seek(std::int64_t offset, int whence) {
  return ::lseek64(fd, offset, whence);
}

BinaryFileStream::~BinaryFileStream() { Close(); }

void BinaryFileStream::Close() {
  if (fd != -1) {
    ::close(fd);
    fd = -1;
  }
}

int BinaryFileStream::Open(int mode) {
  Close();
  int flags = O_RDONLY | O_CLOEXEC;
  if (mode == 1) flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (mode == 2) flags = O_RDWR | O_CREAT | O_CLOEXEC;
  const int opened = path_ != nullptr ? ::open(path_, flags, 0666) : (errno = EFAULT, -1);
  if (opened < 0) return ReportOpenError();
  struct stat status;
  if (::fstat(opened, &status) != 0) {
    const int saved = errno;
    ::close(opened);
    errno = saved;
    return ReportOpenError();
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(opened);
    return ReportOpenError("is a directory");
  }
  fd = opened;
  return 0;
}

int BinaryFileStream::ReportOpenError(const char* reason) {
  char reason_buffer[256];
  if (reason == nullptr) {
    reason = ErrorText(strerror_r(errno, reason_buffer, sizeof reason_buffer), reason_buffer);
  }
  char line[4096];
  const char* name = GetName();
  std::snprintf(line, sizeof line, "Error opening '%s' (%s)", name != nullptr ? name : "", reason);
  ReportError(line);
  return piximg::IO_ERROR;
}

}  // namespace piximgio
