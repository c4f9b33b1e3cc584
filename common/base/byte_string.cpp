#include "common/byte_string.h"

#include <cstring>
#include <utility>

#include "common/base64.h"
#include "common/exceptions.h"

namespace qz::common {

namespace {

unsigned char* CopyBytes(const unsigned char* data, std::size_t size) {
  if (data == nullptr && size != 0) throw InvalidArgumentException("ByteString ctor: data is null");
  unsigned char* copy = new unsigned char[size];
  if (size != 0) std::memcpy(copy, data, size);
  return copy;
}

}  // namespace

ByteString::ByteString() : size_(0), data_(nullptr) {}

ByteString::ByteString(const unsigned char* data, std::size_t size)
    : size_(static_cast<std::int64_t>(size)), data_(CopyBytes(data, size)) {}

ByteString::ByteString(const ByteString& other)
    : size_(other.data_ == nullptr ? 0 : other.size_),
      data_(other.data_ == nullptr ? nullptr : CopyBytes(other.data_, static_cast<std::size_t>(other.size_))) {}

ByteString& ByteString::operator=(const ByteString& other) {
  if (this != &other) {
    ByteString copy(other);
    std::swap(size_, copy.size_);
    std::swap(data_, copy.data_);
  }
  return *this;
}

ByteString::~ByteString() { delete[] data_; }

OwnedString ByteString::GetBase64String() const {
  if (data_ == nullptr) return OwnedString();
  const auto size = static_cast<std::size_t>(size_);
  return OwnedString(Base64Length(size), [&](char* out) { EncodeBase64To(data_, size, out); });
}

}  // namespace qz::common
