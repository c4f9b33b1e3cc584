#pragma once
// Rounded division of 16-bit samples by a run-time constant through a 16-bit
// reciprocal: a high-half multiplication, a shift and an addition replace the
// per-sample division. The one-sample forms below are the reference for the
// vector loops, which apply the same steps lane by lane (including the
// saturation of the 16-bit additions), so both give the same bytes.
//
// Everything here has internal linkage: the header is included by files built
// for different instruction sets, and an inline function with external linkage
// could be merged across them.

#include <cstdint>

namespace {

// Bit length of v (0 for 0).
constexpr int BitLength32(std::uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

constexpr std::uint32_t SaturatedAdd16(std::uint32_t a, std::uint32_t b) {
  return a + b > 0xFFFFu ? 0xFFFFu : a + b;
}

// v / d rounded half up for every 16-bit v and d >= 1: (2v + d) div 2d.
// d = 1 copies, d = 2 halves with the rounding bit, larger divisors use
// m = ((2^(p+1) - d) * 65536 + r) div d with 2^p < d <= 2^(p+1) and r = d for
// even d, (d - 1) / 2 for odd d.
struct Uint16Divider {
  std::uint32_t d = 1;
  std::uint32_t m = 0;
  int p = 0;

  explicit constexpr Uint16Divider(std::uint16_t divisor) : d(divisor) {
    if (d >= 3) {
      p = BitLength32(d - 1) - 1;
      const std::uint32_t r = d % 2 == 0 ? d : (d - 1) / 2;
      m = ((((1u << (p + 1)) - d) << 16) + r) / d;
    }
  }

  constexpr std::uint16_t Divide(std::uint16_t v) const {
    if (d == 0) return v == 0 ? 0 : 0xFFFF;
    if (d == 1) return v;
    if (d == 2) return static_cast<std::uint16_t>((v >> 1) + (v & 1));
    const std::uint32_t h = (v * m) >> 16;
    const std::uint32_t c = (h + ((v - h) >> 1)) >> (p - 1);
    return static_cast<std::uint16_t>(SaturatedAdd16(c, 1) >> 1);
  }
};

// v / d rounded half up, saturated to 255, for the sums of d samples of 8 bits
// that area averaging forms: with 2^(l-1) < d <= 2^l and
// t = ((2^l - d) * 65536 + r) div d, q = (v + ((v * t) >> 16) + 2^(l-1)) >> l.
// Exact ((2v + d) div 2d) for every d <= 256 and v <= 255 * d.
struct PackDivider {
  std::uint32_t d = 1;
  std::uint32_t t = 0;
  int l = 0;

  explicit constexpr PackDivider(std::uint16_t divisor) : d(divisor) {
    if (d >= 3) {
      l = BitLength32(d - 1);
      const std::uint32_t r = d % 2 == 0 ? d : (d - 1) / 2;
      t = ((((1u << l) - d) << 16) + r) / d;
    }
  }

  constexpr std::uint8_t Divide(std::uint16_t v) const {
    std::uint32_t q;
    if (d == 0) {
      q = v == 0 ? 0 : 255;
    } else if (d == 1) {
      q = v;
    } else if (d == 2) {
      q = (v >> 1) + (v & 1);
    } else {
      const std::uint32_t s = SaturatedAdd16(SaturatedAdd16(v, (v * t) >> 16), 1u << (l - 1));
      q = s >> l;
    }
    return static_cast<std::uint8_t>(q > 255 ? 255 : q);
  }
};

}  // namespace
