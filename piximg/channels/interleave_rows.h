#pragma once
// Row kernels of the direct interleave paths: n pixels of three or four 8-bit
// planes joined into one interleaved row, or split out of one.
//
// Each kernel exists twice under one name: the global one runs 256-bit AVX2
// code and may only be called after piximg::CpuHasAvx2() returned true; the
// one in namespace piximg_sse runs on every supported processor. Both give the
// same bytes. The planes and the interleaved row must not overlap; planes may
// repeat when they are read.
//
// The Streaming variant writes the same bytes with streaming (non-temporal)
// stores wherever the row starts at a multiple of 16 bytes (ordinary stores
// otherwise); the caller fences with _mm_sfence after its last row.

#include <cstdint>

void InterleaveRow3Uint8(std::uint8_t* dst, const std::uint8_t* const planes[3], int n);
void InterleaveRow4Uint8(std::uint8_t* dst, const std::uint8_t* const planes[4], int n);
void DeinterleaveRow3Uint8(std::uint8_t* const planes[3], const std::uint8_t* src, int n);
void DeinterleaveRow4Uint8(std::uint8_t* const planes[4], const std::uint8_t* src, int n);
void InterleaveRow4Uint8Streaming(std::uint8_t* dst, const std::uint8_t* const planes[4], int n);

namespace piximg_sse {
void InterleaveRow3Uint8(std::uint8_t* dst, const std::uint8_t* const planes[3], int n);
void InterleaveRow4Uint8(std::uint8_t* dst, const std::uint8_t* const planes[4], int n);
void DeinterleaveRow3Uint8(std::uint8_t* const planes[3], const std::uint8_t* src, int n);
void DeinterleaveRow4Uint8(std::uint8_t* const planes[4], const std::uint8_t* src, int n);
void InterleaveRow4Uint8Streaming(std::uint8_t* dst, const std::uint8_t* const planes[4], int n);
}  // namespace piximg_sse

struct InterleaveRowKernels {
  void (*join3)(std::uint8_t* dst, const std::uint8_t* const planes[3], int n);
  void (*join4)(std::uint8_t* dst, const std::uint8_t* const planes[4], int n);
  void (*join4_streaming)(std::uint8_t* dst, const std::uint8_t* const planes[4], int n);
  void (*split3)(std::uint8_t* const planes[3], const std::uint8_t* src, int n);
  void (*split4)(std::uint8_t* const planes[4], const std::uint8_t* src, int n);
};
// The routines for this processor.
const InterleaveRowKernels& InterleaveRows();

// Internal linkage: the tables are used by files built for different
// instruction sets.
namespace {

// Byte shuffles of sixteen pixels of three channels: join[k][ch] picks the
// bytes of plane ch that belong to block k of the 48 interleaved bytes,
// split[ch][k] the bytes of channel ch in block k.
struct InterleaveMasks3 {
  alignas(16) std::int8_t join[3][3][16];
  alignas(16) std::int8_t split[3][3][16];
};

constexpr InterleaveMasks3 MakeInterleaveMasks3() {
  InterleaveMasks3 m{};
  for (int k = 0; k < 3; ++k)
    for (int ch = 0; ch < 3; ++ch)
      for (int p = 0; p < 16; ++p) {
        const int at = 16 * k + p;
        m.join[k][ch][p] = static_cast<std::int8_t>(at % 3 == ch ? at / 3 : -1);
        const int from = 3 * p + ch;
        m.split[ch][k][p] = static_cast<std::int8_t>(from / 16 == k ? from % 16 : -1);
      }
  return m;
}

constexpr InterleaveMasks3 kInterleaveMasks3 = MakeInterleaveMasks3();

// Four-channel pixels regrouped by channel inside each 16-byte block.
alignas(16) constexpr std::int8_t kGroupChannels4[16] = {0, 4, 8,  12, 1, 5, 9,  13,
                                                         2, 6, 10, 14, 3, 7, 11, 15};

}  // namespace
