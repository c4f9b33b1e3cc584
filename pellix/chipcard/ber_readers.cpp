#include "pellix/chipcard/ber_readers.h"

#include <span>

namespace Ostrel::Chipcard::Crypto {
namespace {

struct DecodeError {};

// The bytes a reader may look at: the 16 bytes from the offset when there are
// that many, else the bytes from the offset without the data's last byte.
std::span<const std::uint8_t> window(const std::vector<std::uint8_t>& data, std::size_t offset) {
  if (offset >= data.size()) return {};
  const std::size_t following = data.size() - offset;
  return {data.data() + offset, following >= 16 ? 16 : following - 1};
}

// Reads a tag of one or two bytes and a length; false for the indefinite form.
bool readHeader(std::span<const std::uint8_t> bytes, std::size_t& position, std::uint8_t& firstTag,
                std::uint64_t& length) {
  auto next = [&]() -> std::uint8_t {
    if (position >= bytes.size()) throw DecodeError{};
    return bytes[position++];
  };
  firstTag = next();
  if ((firstTag & 0x1F) == 0x1F) next();
  const std::uint8_t first = next();
  if (first < 0x80) {
    length = first;
    return true;
  }
  if (first == 0x80) return false;
  const unsigned count = first & 0x7F;
  if (count > 8) throw DecodeError{};
  length = 0;
  for (unsigned i = 0; i < count; ++i) length = (length << 8) | next();
  return true;
}

}  // namespace

bool ASN1_BER_TLV_objectInfo(const std::vector<std::uint8_t>& data, std::size_t offset,
                             ObjectInfo& info) {
  try {
    const std::span<const std::uint8_t> bytes = window(data, offset);
    if (bytes.size() < 2) return false;
    std::size_t position = 0;
    std::uint8_t tag = 0;
    std::uint64_t length = 0;
    if (!readHeader(bytes, position, tag, length)) return false;
    if (length > SIZE_MAX) throw DecodeError{};
    info.headerLength = position;
    info.valueLength = static_cast<std::size_t>(length);
    info.valueOffset = offset + position;
    return true;
  } catch (...) {
    throw CryptoLibException("ASN1_BER_TLV_objectInfo");
  }
}

bool ASN1_BER_decode_int(const std::vector<std::uint8_t>& data, std::size_t offset,
                         std::int64_t& value) {
  try {
    const std::span<const std::uint8_t> bytes = window(data, offset);
    if (bytes.size() < 3) return false;
    std::size_t position = 0;
    std::uint8_t tag = 0;
    std::uint64_t length = 0;
    if (!readHeader(bytes, position, tag, length) || tag != 0x02 || length == 0 ||
        length > bytes.size() - position)
      throw DecodeError{};
    const std::span<const std::uint8_t> content = bytes.subspan(position, length);
    // Sign-extension bytes in front carry no value; what remains must fit in 8.
    const std::uint8_t fill = (content[0] & 0x80) ? 0xFF : 0x00;
    std::size_t first = 0;
    while (content.size() - first > 8 && content[first] == fill) ++first;
    if (content.size() - first > 8) return false;
    if (first > 0 && (content[first] & 0x80) != (fill & 0x80)) return false;
    std::uint64_t bits = fill ? ~std::uint64_t{0} : 0;
    for (std::size_t i = first; i < content.size(); ++i) bits = (bits << 8) | content[i];
    value = static_cast<std::int64_t>(bits);
    return true;
  } catch (...) {
    throw CryptoLibException("ASN1_BER_decode_int");
  }
}

}  // namespace Ostrel::Chipcard::Crypto
