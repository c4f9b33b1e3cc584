#include "common/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

namespace qz::common {

namespace {

constexpr int kBadArgs = -1;
constexpr int kNoMemory = -2;
constexpr int kFileError = -5;

class FileDescriptor {
 public:
  explicit FileDescriptor(const char* path) {
    do {
      // Non-blocking, so that opening a pipe without a writer cannot hang; it
      // changes nothing for the regular files that are then read.
      fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads up to `size` bytes; the count read, or -1 on an error.
std::int64_t ReadFully(int fd, char* buffer, std::int64_t size) {
  std::int64_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, static_cast<std::size_t>(size - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Only regular files are read: a directory has no byte size, and pipes and
// devices (/dev/zero) may never end.
int CheckOpened(const FileDescriptor& file) {
  if (file.get() < 0) return kFileError;
  struct stat info;
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kFileError;
  return 0;
}

}  // namespace

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    delete[] data;
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

ByteBlock::~ByteBlock() { delete[] data; }

int ReadBinaryFile(const char* path, ByteBlock& out) {
  // Whatever happens below, out never holds a size without matching bytes.
  delete[] out.data;
  out.data = nullptr;
  out.size = 0;
  if (path == nullptr) return kBadArgs;

  FileDescriptor file(path);
  if (const int status = CheckOpened(file); status != 0) return status;
  const off_t end = ::lseek(file.get(), 0, SEEK_END);
  if (end < 0 || ::lseek(file.get(), 0, SEEK_SET) != 0) return kFileError;
  const std::int64_t size = end;
  if (size == 0) return 0;

  char* data = new (std::nothrow) char[static_cast<std::size_t>(size)];
  if (data == nullptr) return kNoMemory;
  if (ReadFully(file.get(), data, size) != size) {
    delete[] data;
    return kFileError;
  }
  out.data = data;
  out.size = size;
  return 0;
}

int ReadTextFile(const char* path, std::string& out) {
  if (path == nullptr) return kBadArgs;
  FileDescriptor file(path);
  if (const int status = CheckOpened(file); status != 0) return status;

  // Read to the end rather than trusting the size, so that files that report
  // none (/proc) are read whole too.
  std::string content;
  char chunk[65536];
  for (;;) {
    const std::int64_t got = ReadFully(file.get(), chunk, sizeof(chunk));
    if (got < 0) return kFileError;
    content.append(chunk, static_cast<std::size_t>(got));
    if (got < static_cast<std::int64_t>(sizeof(chunk))) break;
  }
  out.swap(content);
  return 0;
}

}  // namespace qz::common
