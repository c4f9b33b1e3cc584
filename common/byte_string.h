#pragma once
// An owned byte buffer of the public interface (chip data, attached files).

#include <cstddef>
#include <cstdint>

#include "common/owned_string.h"

namespace qz::common {

class ByteString {
 public:
  // Empty, without an array.
  ByteString();
  // Copies `size` bytes; the array exists (non-null) even for size 0. Null
  // data with a non-zero size throws InvalidArgumentException.
  ByteString(const unsigned char* data, std::size_t size);
  // A copy of an empty ByteString without an array has no array either.
  ByteString(const ByteString& other);
  ByteString& operator=(const ByteString& other);
  ~ByteString();

  std::int64_t GetSize() const { return size_; }
  const unsigned char* GetData() const { return data_; }

  // Standard Base64 with "=" padding; "" for no bytes.
  OwnedString GetBase64String() const;

 private:
  std::int64_t size_;
  unsigned char* data_;
};

}  // namespace qz::common
