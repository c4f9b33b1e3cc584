#pragma once
// A read-only text handed out by the public interface. It owns a
// NUL-terminated copy, so the text outlives whatever it was made from.

#include <cstdint>

namespace qz::common {

class OwnedString {
 public:
  OwnedString();
  // A null text throws InvalidArgumentException.
  explicit OwnedString(const char* text);
  OwnedString(const OwnedString& other);
  OwnedString& operator=(const OwnedString& other);
  ~OwnedString();

  // Never null; "" for the empty text.
  const char* GetCStr() const { return text_; }
  std::int32_t GetLength() const { return length_; }

 private:
  std::int32_t length_;
  char* text_;
};

}  // namespace qz::common
