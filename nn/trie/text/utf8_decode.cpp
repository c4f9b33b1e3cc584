#include "nn/trie/utf8_decode.h"

#include <stdexcept>

namespace dedirevev {
namespace {

unsigned char ByteAt(const std::string& text, std::size_t pos) {
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

}  // namespace

void ThrowInvalidUtf8() { throw std::invalid_argument("Invalid UTF-8 encoding"); }

std::int32_t TryDecodeUtf8(const std::string& text, std::size_t pos, int* length) {
  const unsigned char lead = ByteAt(text, pos);
  const auto next = [&](std::size_t k) { return static_cast<std::int32_t>(ByteAt(text, pos + k) & 0x3F); };
  *length = Utf8SequenceLength(lead);
  switch (*length) {
    case 1:
      return lead;
    case 2:
      return (lead & 0x1F) << 6 | next(1);
    case 3:
      return (lead & 0x0F) << 12 | next(1) << 6 | next(2);
    case 4:
      return (lead & 0x07) << 18 | next(1) << 12 | next(2) << 6 | next(3);
    default:
      return -1;
  }
}

}  // namespace dedirevev
