#pragma once
// A read-only text handed out by the public interface. It owns a
// NUL-terminated copy, so the text outlives whatever it was made from.

#include <cstddef>
#include <cstdint>

namespace qz::common {

class OwnedString {
 public:
  OwnedString();
  // A null text throws InvalidArgumentException.
  explicit OwnedString(const char* text);
  // A text of `length` characters that fill(char* out) writes into the
  // string's own storage (the NUL is added here), so that a large text is
  // made without a copy. fill writes no NUL; the 32-bit limit is that of
  // the constructor above.
  template <typename Fill>
  OwnedString(std::size_t length, Fill&& fill) : OwnedString(Uninitialized{}, length) {
    fill(text_);
  }
  OwnedString(const OwnedString& other);
  OwnedString& operator=(const OwnedString& other);
  ~OwnedString();

  // Never null; "" for the empty text.
  const char* GetCStr() const { return text_; }
  std::int32_t GetLength() const { return length_; }

 private:
  struct Uninitialized {};
  OwnedString(Uninitialized, std::size_t length);

  std::int32_t length_;
  char* text_;
};

}  // namespace qz::common
