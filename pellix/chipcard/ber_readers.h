#pragma once
// BER readers for the chip's data objects. They look at a window of at most
// 16 bytes from the offset (fewer near the end of the data, see the .cpp) and
// never read outside the data. Neither checks that a value itself lies inside
// the data: callers that use the value check that themselves.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellix/chipcard/crypto_wrappers.h"

namespace Ostrel::Chipcard::Crypto {

struct ObjectInfo {
  std::size_t headerLength = 0;  // tag and length bytes together
  std::size_t valueLength = 0;   // the length the length field states
  std::size_t valueOffset = 0;   // offset + headerLength
};

// True when a tag of one or two bytes and a definite length start at the
// offset. False for a window shorter than two bytes or an indefinite length;
// a tag or length cut off by the window, or a length field of more than 8
// bytes, throws CryptoLibException "ASN1_BER_TLV_objectInfo".
bool ASN1_BER_TLV_objectInfo(const std::vector<std::uint8_t>& data, std::size_t offset,
                             ObjectInfo& info);

// True when a BER INTEGER starts at the offset and its value fits a signed
// 64-bit number. False for a window shorter than three bytes or a larger
// value; another tag or a malformed length or value throws CryptoLibException
// "ASN1_BER_decode_int".
bool ASN1_BER_decode_int(const std::vector<std::uint8_t>& data, std::size_t offset,
                         std::int64_t& value);

}  // namespace Ostrel::Chipcard::Crypto
