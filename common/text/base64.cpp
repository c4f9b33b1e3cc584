#include "common/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qz::common {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two characters, so that three bytes take two
// lookups.
constexpr std::array<std::array<char, 2>, 4096> MakePairTable() {
  std::array<std::array<char, 2>, 4096> table{};
  for (int i = 0; i < 4096; ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return table;
}
constexpr auto kPairs = MakePairTable();

// The value of a character already shifted to its place in a group of four;
// kInvalidBit marks bytes outside the alphabet.
constexpr std::uint32_t kInvalidBit = 0x80000000u;
constexpr std::array<std::uint32_t, 256> MakeDecodeTable(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (auto& entry : table) entry = kInvalidBit;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint32_t>(i) << shift;
  table['='] = 0;
  return table;
}
constexpr auto kDecode0 = MakeDecodeTable(18);
constexpr auto kDecode1 = MakeDecodeTable(12);
constexpr auto kDecode2 = MakeDecodeTable(6);
constexpr auto kDecode3 = MakeDecodeTable(0);

}  // namespace

std::size_t Base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

void EncodeBase64To(const unsigned char* data, std::size_t size, char* out) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Six bytes a step through one 8-byte load and one 8-character store:
    // a quarter of the memory operations of the three-byte loop below.
    for (; i + 8 <= size; i += 6) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      word = __builtin_bswap64(word);  // data[i] in the top byte
      const auto first = static_cast<std::uint32_t>(word >> 40);
      const auto second = static_cast<std::uint32_t>(word >> 16) & 0xFFFFFFu;
      std::uint16_t pairs[4];
      std::memcpy(&pairs[0], kPairs[first >> 12].data(), 2);
      std::memcpy(&pairs[1], kPairs[first & 4095].data(), 2);
      std::memcpy(&pairs[2], kPairs[second >> 12].data(), 2);
      std::memcpy(&pairs[3], kPairs[second & 4095].data(), 2);
      std::memcpy(out, pairs, 8);
      out += 8;
    }
  }
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    const auto& high = kPairs[group >> 12];
    const auto& low = kPairs[group & 4095];
    out[0] = high[0];
    out[1] = high[1];
    out[2] = low[0];
    out[3] = low[1];
    out += 4;
  }
  const std::size_t left = size - i;
  if (left == 1) {
    out[0] = kAlphabet[data[i] >> 2];
    out[1] = kAlphabet[(data[i] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
  } else if (left == 2) {
    out[0] = kAlphabet[data[i] >> 2];
    out[1] = kAlphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)];
    out[2] = kAlphabet[(data[i + 1] & 15) << 2];
    out[3] = '=';
  }
}

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
  std::string text(Base64Length(size), '\0');
  EncodeBase64To(data, size, text.data());
  return text;
}

std::string ByteBufferToBase64(const std::vector<std::uint8_t>& bytes) {
  return EncodeBase64(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  const std::size_t n = text.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<std::uint8_t> bytes(n / 4 * 3);
  std::size_t emitted = 0;
  std::size_t i = 0;
  std::uint8_t* out = bytes.data();
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t group = kDecode0[in[i]] | kDecode1[in[i + 1]] | kDecode2[in[i + 2]] | kDecode3[in[i + 3]];
    if (group & kInvalidBit) return {};
    out[emitted] = static_cast<std::uint8_t>(group >> 16);
    out[emitted + 1] = static_cast<std::uint8_t>(group >> 8);
    out[emitted + 2] = static_cast<std::uint8_t>(group);
    if (in[i + 2] != '=' && in[i + 3] != '=') {
      emitted += 3;
      continue;
    }
    // "=" decodes as zero bits; it only suppresses the byte it stands in for.
    ++emitted;
    if (in[i + 2] != '=') out[emitted++] = static_cast<std::uint8_t>(group >> 8);
    if (in[i + 3] != '=') out[emitted++] = static_cast<std::uint8_t>(group);
  }
  for (; i < n; ++i) {
    if (kDecode0[in[i]] & kInvalidBit) return {};
  }
  bytes.resize(emitted);
  return bytes;
}

}  // namespace qz::common
