#include "common/owned_string.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "common/exceptions.h"

namespace qz::common {

namespace {

char* CopyText(const char* text, std::size_t length) {
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// The length is kept in 32 bits; a longer text is refused rather than
// recorded with a wrapped length.
std::int32_t CheckedLength(std::size_t length) {
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("OwnedString ctor: text is too long");
  }
  return static_cast<std::int32_t>(length);
}

std::int32_t CheckedLength(const char* text) {
  if (text == nullptr) throw InvalidArgumentException("OwnedString ctor: text is null");
  return CheckedLength(std::strlen(text));
}

}  // namespace

OwnedString::OwnedString() : length_(0), text_(CopyText("", 0)) {}

OwnedString::OwnedString(const char* text) : length_(CheckedLength(text)), text_(CopyText(text, length_)) {}

OwnedString::OwnedString(Uninitialized, std::size_t length)
    : length_(CheckedLength(length)), text_(new char[length + 1]) {
  text_[length] = '\0';
}

OwnedString::OwnedString(const OwnedString& other)
    : length_(other.length_), text_(CopyText(other.text_, static_cast<std::size_t>(other.length_))) {}

OwnedString& OwnedString::operator=(const OwnedString& other) {
  if (this != &other) {
    char* copy = CopyText(other.text_, static_cast<std::size_t>(other.length_));
    delete[] text_;
    text_ = copy;
    length_ = other.length_;
  }
  return *this;
}

OwnedString::~OwnedString() { delete[] text_; }

}  // namespace qz::common
