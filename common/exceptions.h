#pragma once
// The engine's exception family. It is deliberately not derived from
// std::exception: places that must catch everything have one handler for this
// family and one for standard exceptions. Messages start with the raising
// class and method ("Image::CopyToBuffer: buffer is null").

namespace qz::common {

class BaseException {
 public:
  explicit BaseException(const char* message);
  BaseException(const BaseException& other);
  BaseException& operator=(const BaseException& other);
  virtual ~BaseException();

  // The most derived class's name, without namespace.
  virtual const char* ExceptionClassName() const;
  // The message, owned by the exception.
  virtual const char* what() const;

 private:
  char* message_;
};

#define QZ_DECLARE_EXCEPTION(Name)                                   \
  class Name : public BaseException {                                \
   public:                                                           \
    explicit Name(const char* message) : BaseException(message) {}   \
    ~Name() override;                                                \
    const char* ExceptionClassName() const override;                 \
  };

QZ_DECLARE_EXCEPTION(InvalidKeyException)
QZ_DECLARE_EXCEPTION(NotSupportedException)
QZ_DECLARE_EXCEPTION(FileSystemException)
QZ_DECLARE_EXCEPTION(UninitializedObjectException)
QZ_DECLARE_EXCEPTION(InvalidArgumentException)
QZ_DECLARE_EXCEPTION(MemoryException)
QZ_DECLARE_EXCEPTION(InvalidStateException)
QZ_DECLARE_EXCEPTION(InternalException)

#undef QZ_DECLARE_EXCEPTION

}  // namespace qz::common
