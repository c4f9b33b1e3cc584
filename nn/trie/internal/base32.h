#pragma once
// Base-32 numbers of the dictionary text: digits 0-9 and a-v (10-31), most
// significant first.

#include <cstdint>
#include <string>

namespace dedirevev::internal {

// The digit's value, -1 for a byte that is not a digit.
inline int Base32DigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'v') return byte - 'a' + 10;
  return -1;
}

inline bool IsBase32Digit(unsigned char byte) { return Base32DigitValue(byte) >= 0; }

// The digits of a non-negative number without leading zeros ("0" for 0).
std::string ToBase32(std::int32_t value);

}  // namespace dedirevev::internal
