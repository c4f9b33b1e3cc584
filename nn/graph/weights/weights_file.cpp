// Reading and writing whole weights messages.

#include "nn/graph/weights_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

namespace nnalgebra {

namespace {

[[noreturn]] void WriteFailed(const std::string& path, const std::string& reason) {
  throw std::runtime_error("Cannot write weights file " + path + ": " + reason);
}

std::string SystemError(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : name_(target + ".tmp-XXXXXX") {
    fd_ = ::mkstemp(name_.data());
    created_ = fd_ >= 0;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !kept_) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the descriptor; false when the close reports an error.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

void readMessageFile(const qz::arch::FilePath& file, google::protobuf::MessageLite& message) {
  message.Clear();
  const std::string bytes = file.GetBinaryFileContentAsString();
  if (bytes.size() > kWeightsFileMaxBytes)
    throw std::runtime_error("Weights file " + file.GetPath() + " is too large (" + std::to_string(bytes.size()) +
                             " bytes)");
  const int size = static_cast<int>(bytes.size());
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()), size);
  // The limits are the file's own size and a fixed nesting depth, never the
  // library's defaults.
  input.SetTotalBytesLimit(size + 1);
  input.SetRecursionLimit(kWeightsFileMaxNesting);
  if (!message.MergePartialFromCodedStream(&input))
    throw std::runtime_error("Weights file " + file.GetPath() + " is not a valid weights message");
}

void writeMessageFile(const std::string& path, const google::protobuf::MessageLite& message) {
  std::string bytes;
  if (!message.SerializeToString(&bytes)) WriteFailed(path, "the message cannot be serialised");
  TemporaryFile temp(path);
  if (!temp.open()) WriteFailed(path, SystemError("mkstemp"));
  // The replacement keeps the permissions of the file it replaces.
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (::fchmod(temp.fd(), mode) != 0) WriteFailed(path, SystemError("fchmod"));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(temp.fd(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      WriteFailed(path, SystemError("write"));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.fd()) != 0) WriteFailed(path, SystemError("fsync"));
  if (!temp.close()) WriteFailed(path, SystemError("close"));
  if (::rename(temp.name().c_str(), path.c_str()) != 0) WriteFailed(path, SystemError("rename"));
  temp.keep();
}

void putMatrix(const IMatrix2& tensor, pb::MatrixVector& message, const std::string& name) {
  auto* entries = message.mutable_matrices();
  int first = -1;
  for (int i = 0; i < entries->size();) {
    if (entries->Get(i).name() != name) {
      ++i;
    } else if (first < 0) {
      first = i++;
    } else {
      entries->DeleteSubrange(i, 1);
    }
  }
  tensor.saveToMatrixVector(message, name);
  if (first >= 0) {
    // Move the new entry into the old one's place, so that the file keeps its
    // order.
    entries->SwapElements(first, entries->size() - 1);
    entries->RemoveLast();
  }
}

}  // namespace nnalgebra
