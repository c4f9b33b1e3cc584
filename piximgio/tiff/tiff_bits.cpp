// One-bit rows and packed samples of TIFF scanlines.

#include "piximgio/tiff/tiff_bits.h"

#include <array>
#include <cstring>

#include "piximg/pix_img.h"

namespace piximgio {
namespace {

// Eight output bytes per source byte, one table for each sense.
using ExpandTable = std::array<std::array<std::uint8_t, 8>, 256>;

constexpr ExpandTable MakeExpandTable(std::uint8_t set, std::uint8_t clear) {
  ExpandTable table{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b) table[v][b] = (v & (0x80 >> b)) ? set : clear;
  return table;
}

constexpr ExpandTable kExpand = MakeExpandTable(255, 0);
constexpr ExpandTable kExpandInverted = MakeExpandTable(0, 255);

template <typename T>
void StoreSamples(T* dst, const std::uint8_t* src, std::size_t count, int bits) {
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::uint64_t bit = 0;
  for (std::size_t i = 0; i < count; ++i, bit += static_cast<std::uint64_t>(bits)) {
    // Gather the bytes the sample touches (at most 9 for 64 bits at an odd
    // offset) into 128 bits, most significant first, then shift it out.
    const std::size_t first = static_cast<std::size_t>(bit >> 3);
    const int skip = static_cast<int>(bit & 7);
    const int nbytes = (skip + bits + 7) >> 3;
    unsigned __int128 acc = 0;
    for (int k = 0; k < nbytes; ++k) acc = (acc << 8) | src[first + k];
    const int tail = nbytes * 8 - skip - bits;
    dst[i] = static_cast<T>(static_cast<std::uint64_t>(acc >> tail) & mask);
  }
}

}  // namespace

int UnpackBits(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, bool invert) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  const ExpandTable& table = invert ? kExpandInverted : kExpand;
  const std::size_t whole = count / 8;
  for (std::size_t i = 0; i < whole; ++i) std::memcpy(dst + 8 * i, table[src[i]].data(), 8);
  for (std::size_t i = whole * 8; i < count; ++i) dst[i] = table[src[i / 8]][i % 8];
  return 0;
}

int CopyBits(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, bool invert) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  const std::size_t whole = count / 8;
  if (invert) {
    for (std::size_t i = 0; i < whole; ++i) dst[i] = static_cast<std::uint8_t>(~src[i]);
  } else {
    std::memcpy(dst, src, whole);
  }
  for (std::size_t i = whole * 8; i < count; ++i) {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (i % 8));
    const bool set = ((src[i / 8] & mask) != 0) != invert;
    dst[i / 8] = static_cast<std::uint8_t>(set ? dst[i / 8] | mask : dst[i / 8] & ~mask);
  }
  return 0;
}

int UnpackSamples(void* dst, const std::uint8_t* src, std::size_t count, int bits) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  if (bits <= 0) return 0;
  const int container = SampleContainerBytes(bits);
  std::memset(dst, 0, count * static_cast<std::size_t>(container));
  if (bits > 64) return 0;
  switch (container) {
    case 1: StoreSamples(static_cast<std::uint8_t*>(dst), src, count, bits); break;
    case 2: StoreSamples(static_cast<std::uint16_t*>(dst), src, count, bits); break;
    case 4: StoreSamples(static_cast<std::uint32_t*>(dst), src, count, bits); break;
    default: StoreSamples(static_cast<std::uint64_t*>(dst), src, count, bits); break;
  }
  return 0;
}

int PackBitsByThreshold(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t threshold,
                        std::size_t count, bool invert) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (i % 8));
    const bool set = (src[i] >= threshold) != invert;
    dst[i / 8] = static_cast<std::uint8_t>(set ? dst[i / 8] | mask : dst[i / 8] & ~mask);
  }
  return 0;
}

}  // namespace piximgio
