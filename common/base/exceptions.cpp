#include "common/exceptions.h"

#include <cstring>

namespace qz::common {

namespace {
char* CopyText(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}
}  // namespace

BaseException::BaseException(const char* message) : message_(CopyText(message)) {}
BaseException::BaseException(const BaseException& other) : message_(CopyText(other.message_)) {}
BaseException& BaseException::operator=(const BaseException& other) {
  if (this != &other) {
    char* copy = CopyText(other.message_);
    delete[] message_;
    message_ = copy;
  }
  return *this;
}
BaseException::~BaseException() { delete[] message_; }
const char* BaseException::ExceptionClassName() const { return "BaseException"; }
const char* BaseException::what() const { return message_; }

#define QZ_DEFINE_EXCEPTION(Name)                                  \
  Name::~Name() = default;                                         \
  const char* Name::ExceptionClassName() const { return #Name; }

QZ_DEFINE_EXCEPTION(InvalidKeyException)
QZ_DEFINE_EXCEPTION(NotSupportedException)
QZ_DEFINE_EXCEPTION(FileSystemException)
QZ_DEFINE_EXCEPTION(UninitializedObjectException)
QZ_DEFINE_EXCEPTION(InvalidArgumentException)
QZ_DEFINE_EXCEPTION(MemoryException)
QZ_DEFINE_EXCEPTION(InvalidStateException)
QZ_DEFINE_EXCEPTION(InternalException)

}  // namespace qz::common
