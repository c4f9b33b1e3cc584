#pragma once
// Sizes of the packed right matrix and the scratch regions, in checked 64-bit
// arithmetic: a size that does not fit is reported, never wrapped.

#include <cstdint>
#include <optional>

#include "nn/matmul/multiplier.h"

namespace nnalgebra::internal {

// Smallest multiple of a (>= 1) not below x; nullopt when it does not fit.
inline std::optional<std::uint64_t> RoundUp(std::uint64_t x, std::uint64_t a) {
  const std::uint64_t rem = x % a;
  if (rem == 0) return x;
  std::uint64_t r = 0;
  if (__builtin_add_overflow(x, a - rem, &r)) return std::nullopt;
  return r;
}

inline std::optional<std::uint64_t> Mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline std::optional<std::uint64_t> Add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline std::optional<std::uint64_t> Mul(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  return a && b ? Mul(*a, *b) : std::nullopt;
}
inline std::optional<std::uint64_t> Add(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  return a && b ? Add(*a, *b) : std::nullopt;
}

// How a flavour cuts the operands. Left splits are row-chunk heights, widest
// first and ending with 1; the right operand is cut into panels of
// `right_width` rows and single rows.
struct Splits {
  int left[3];
  int left_count;
  int right_width;
  std::int64_t depth_cap;  // depth block of GetDefaultParameters
};

Splits SplitsOf(DataType in, int simd);

// The depth block in effect: the whole depth when negative or above it.
inline std::int64_t EffectiveDepthBlock(const MultiplicationParameters& p) {
  const std::int64_t depth = p.depth < 0 ? 0 : p.depth;
  return (p.depth_block < 0 || p.depth_block > depth) ? depth : p.depth_block;
}

// Bytes of the packed right matrix (without the row sums), nullopt when the
// size does not fit a signed 64-bit count.
std::optional<std::uint64_t> PackedRightBytes(DataType in, int simd, const MultiplicationParameters& p);

// Bytes of panel storage for one block of `d` depth steps of a panel of
// `width` rows (width 1: a single row).
std::uint64_t PanelBytes(DataType in, int simd, std::uint64_t width, std::uint64_t d, std::uint64_t alignment);

struct ScratchLayout {
  std::uint64_t left_panel = 0;  // region 1
  std::uint64_t tile = 0;        // region 4
  std::uint64_t total = 0;       // both + 5 alignments; SIZE_MAX when it does not fit
};

ScratchLayout ScratchLayoutOf(DataType in, int simd, const MultiplicationParameters& p);

}  // namespace nnalgebra::internal
