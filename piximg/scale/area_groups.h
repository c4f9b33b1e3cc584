#pragma once
// Grouping of source lines in area shrinks: reducing S lines to D (1 <= D <=
// S), source line i belongs to destination line floor((2i + 1) * D / (2S)),
// the one that holds its centre (a centre on a boundary goes to the later
// line). Groups are consecutive, never empty, and hold floor(S / D) or
// ceil(S / D) lines. Also the exact rounded division of integer sums.
//
// Internal linkage only: the header is included by files built for different
// instruction sets.

#include <cstdint>

namespace {

// Lines in the group that starts at source line `first`. The products reach
// 2 * S * D, beyond 32 bits, so the arithmetic is unsigned 64-bit.
inline std::int64_t AreaGroupSize(std::int64_t first, std::int64_t s, std::int64_t d) {
  const std::uint64_t us = static_cast<std::uint64_t>(s), ud = static_cast<std::uint64_t>(d);
  const std::uint64_t centre = (2 * static_cast<std::uint64_t>(first) + 1) * ud % (2 * us);
  return static_cast<std::int64_t>((2 * us + 2 * ud - 1 - centre) / (2 * ud));
}

// Writes the first source line and the size of every group; answers the
// common size when all groups are equal (S a multiple of D), else 0.
inline std::int64_t AreaGroups(std::int32_t* first, std::int32_t* count, std::int64_t s,
                               std::int64_t d) {
  std::int64_t at = 0;
  for (std::int64_t k = 0; k < d; ++k) {
    const std::int64_t b = AreaGroupSize(at, s, d);
    first[k] = static_cast<std::int32_t>(at);
    count[k] = static_cast<std::int32_t>(b);
    at += b;
  }
  return s % d == 0 ? s / d : 0;
}

// floor((v + floor(b / 2)) / b), the mean of b 8-bit samples summing to v
// rounded half up, for non-negative sums. Below 65536 lines a multiplication
// by m = floor(2^40 / b) + 1 replaces the division: for numerators below
// 256 * b (sums of 8-bit samples) the error n * (m * b - 2^40) / 2^40 stays
// under one part in b, so the floor is exact.
struct ByteMeanDivider {
  std::uint64_t b = 1;
  std::uint64_t half = 0;
  std::uint64_t m = 0;
  bool direct = true;

  ByteMeanDivider() = default;
  explicit ByteMeanDivider(std::uint64_t count)
      : b(count), half(count / 2), m(0), direct(count >= 65536) {
    if (!direct) m = (std::uint64_t{1} << 40) / b + 1;
  }
  std::uint64_t operator()(std::uint64_t sum) const {
    const std::uint64_t n = sum + half;
    return direct ? n / b : (n * m) >> 40;
  }
};

}  // namespace
