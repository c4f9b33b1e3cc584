#pragma once
// Row routines behind the flip kernels. Each pixel size with a vector routine
// has a 128-bit set (flip_rows.cpp) and, for 1, 2, 4 and 8 bytes, a 256-bit
// set (flip_rows_avx2.cpp, only entered when piximg::CpuHasAvx2() is true).
// Both give the bytes of the pixel-by-pixel definition; rows passed to one
// call never share a byte unless the routine says so.

#include <cstdint>

struct FlipRowOps {
  // dst pixel k = src pixel n - 1 - k, for k = 0 .. n - 1.
  void (*reverse)(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n);
  // Exchanges pixel k of a with pixel n - 1 - k of b, for every k (two rows).
  void (*exchange_reversed)(std::uint8_t* a, std::uint8_t* b, std::int64_t n);
  // Reverses the order of the n pixels of one row in itself.
  void (*reverse_in_place)(std::uint8_t* row, std::int64_t n);
};

// Routines for pixels of pixel_bytes bytes, or null when that size has none
// (128-bit: 1, 2, 3, 4, 6, 8, 12 and 16 bytes; 256-bit: 1, 2, 4 and 8 bytes).
const FlipRowOps* FlipRowOps128(std::int64_t pixel_bytes);
const FlipRowOps* FlipRowOps256(std::int64_t pixel_bytes);

// Exchanges the first `bytes` bytes of two rows.
void ExchangeRowBytes128(std::uint8_t* a, std::uint8_t* b, std::int64_t bytes);
void ExchangeRowBytes256(std::uint8_t* a, std::uint8_t* b, std::int64_t bytes);

// Copies row s1 to d0 and row s0 to d1 (the first `bytes` bytes), the four
// rows streamed together: a top-bottom mirror taken from both ends at once.
// d0 may be d1 when s0 is s1 (the middle row of an odd height).
void CopyRowsCrossed128(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* s0,
                        const std::uint8_t* s1, std::int64_t bytes);
void CopyRowsCrossed256(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* s0,
                        const std::uint8_t* s1, std::int64_t bytes);

struct FlipRowKernels {
  // The row operations for pixels of pixel_bytes bytes, null when that size
  // has none; with AVX2 the 256-bit set where it has the size, else the
  // 128-bit one.
  const FlipRowOps* (*ops)(std::int64_t pixel_bytes);
  void (*exchange_bytes)(std::uint8_t* a, std::uint8_t* b, std::int64_t bytes);
  void (*copy_crossed)(std::uint8_t* d0, std::uint8_t* d1, const std::uint8_t* s0, const std::uint8_t* s1,
                       std::int64_t bytes);
};
// The routines for this processor.
const FlipRowKernels& FlipRows();
