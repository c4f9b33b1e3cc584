#pragma once
// Bit routines of the TIFF codec: one-bit rows (packed most significant bit
// first, as TIFF stores them) to bytes and back, and samples of any width up
// to 64 bits unpacked into whole containers. Each returns 0, or -1 for a null
// pointer.

#include <cstddef>
#include <cstdint>

namespace piximgio {

// dst[i] = 255 for a set bit i of src, 0 for a clear one (swapped by invert).
int UnpackBits(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, bool invert);

// Copies count bits (complemented with invert); the bits of the last
// destination byte beyond count keep their values.
int CopyBits(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, bool invert);

// Reads count samples of `bits` bits (1 to 64) from the bit stream src, most
// significant bit first, into containers of 1, 2, 4 or 8 bytes (the smallest
// that holds `bits`), in host byte order. For widths above 64 the containers
// are only cleared.
int UnpackSamples(void* dst, const std::uint8_t* src, std::size_t count, int bits);

// Sets bit i of dst (most significant bit first) when src[i] >= threshold,
// clears it otherwise (the other way round with invert). Bits beyond count
// are not touched.
int PackBitsByThreshold(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t threshold,
                        std::size_t count, bool invert);

// Bytes of the container UnpackSamples uses for `bits`.
constexpr int SampleContainerBytes(int bits) {
  return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8;
}

}  // namespace piximgio
