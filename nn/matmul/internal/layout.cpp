#include "nn/matmul/internal/layout.h"

#include <algorithm>
#include <limits>

namespace nnalgebra::internal {

Splits SplitsOf(DataType in, int simd) {
  switch (in) {
    case Real32:
      if (simd == 0) return {{4, 1, 0}, 2, 4, 2048};
      if (simd == 1) return {{12, 4, 1}, 3, 4, 684};
      return {{16, 8, 1}, 3, 6, 512};
    case LinQuantU8:
      if (simd == 0) return {{12, 1, 0}, 2, 4, 2732};
      if (simd == 1) return {{12, 4, 1}, 3, 4, 2732};
      return {{16, 8, 1}, 3, 6, 2048};
    default:
      // LinQuantS5: chunks of one height, then single rows.
      if (simd == 0) return {{12, 1, 0}, 2, 4, 2732};
      if (simd == 1) return {{8, 1, 0}, 2, 8, 4096};
      return {{16, 1, 0}, 2, 8, 2048};
  }
}

namespace {

constexpr std::uint64_t kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Data bytes of a panel before rounding, nullopt on overflow.
std::optional<std::uint64_t> PanelData(DataType in, int simd, std::uint64_t width, std::uint64_t d) {
  if (in == Real32) return Mul(Mul(width, d), std::uint64_t{4});
  const std::uint64_t pairs = d / 2 + d % 2;
  // Single LinQuantS5 rows of the plain flavour are stored as their codes alone.
  if (in == LinQuantS5 && simd == 0 && width == 1) return d;
  return Mul(Mul(width, pairs), std::uint64_t{2});
}

std::optional<std::uint64_t> PanelRounded(DataType in, int simd, std::uint64_t width, std::uint64_t d,
                                          std::uint64_t alignment) {
  const auto data = PanelData(in, simd, width, d);
  if (!data) return std::nullopt;
  // Float panels are counted in whole floats of ceil(A / 4).
  const std::uint64_t unit = in == Real32 ? (alignment / 4 + (alignment % 4 != 0)) * 4 : alignment;
  return RoundUp(*data, unit);
}

}  // namespace

std::uint64_t PanelBytes(DataType in, int simd, std::uint64_t width, std::uint64_t d, std::uint64_t alignment) {
  return PanelRounded(in, simd, width, d, alignment).value_or(0);
}

std::optional<std::uint64_t> PackedRightBytes(DataType in, int simd, const MultiplicationParameters& p) {
  if (p.alignment < 1 || p.right_rows < 0 || p.depth < 0) return std::nullopt;
  const std::int64_t kc = EffectiveDepthBlock(p);
  if (kc == 0 || p.right_rows == 0) return 0;
  const std::uint64_t a = static_cast<std::uint64_t>(p.alignment);
  const std::uint64_t k = static_cast<std::uint64_t>(p.depth);
  const std::uint64_t n = static_cast<std::uint64_t>(p.right_rows);
  const std::uint64_t w = static_cast<std::uint64_t>(SplitsOf(in, simd).right_width);
  const std::uint64_t blocks = k / static_cast<std::uint64_t>(kc);
  const std::uint64_t rest = k % static_cast<std::uint64_t>(kc);
  const auto wide = Add(Mul(blocks, PanelRounded(in, simd, w, kc, a)), PanelRounded(in, simd, w, rest, a));
  const auto single = Add(Mul(blocks, PanelRounded(in, simd, 1, kc, a)), PanelRounded(in, simd, 1, rest, a));
  const auto total = Add(Mul(n / w, wide), Mul(n % w, single));
  if (!total || *total > kInt64Max) return std::nullopt;
  return total;
}

ScratchLayout ScratchLayoutOf(DataType in, int simd, const MultiplicationParameters& p) {
  ScratchLayout layout;
  if (p.alignment < 1) return layout;
  const std::uint64_t a = static_cast<std::uint64_t>(p.alignment);
  const std::uint64_t kd = static_cast<std::uint64_t>(EffectiveDepthBlock(p));
  const std::uint64_t n = p.right_rows < 0 ? 0 : static_cast<std::uint64_t>(p.right_rows);
  const Splits s = SplitsOf(in, simd);
  std::optional<std::uint64_t> left = 0;
  for (int i = 0; i < s.left_count; ++i) {
    // Real32 and plain LinQuantS5 read single left rows in place.
    if (s.left[i] == 1 && (in == Real32 || (in == LinQuantS5 && simd == 0))) continue;
    const auto data = in == Real32 ? Mul(Mul(std::uint64_t(s.left[i]), kd), std::uint64_t{4})
                                   : Mul(Mul(std::uint64_t(s.left[i]), kd / 2 + kd % 2), std::uint64_t{2});
    const auto rounded = data ? RoundUp(*data, a) : std::nullopt;
    left = left && rounded ? std::optional<std::uint64_t>(std::max(*left, *rounded)) : std::nullopt;
  }
  const std::uint64_t acc_bytes = 4;
  const auto tile = Mul(Mul(n, std::uint64_t(s.left[0])), acc_bytes);
  const auto total = Add(Add(left, tile), Mul(a, std::uint64_t{5}));
  if (!left || !tile || !total) {
    layout.total = SIZE_MAX;
    return layout;
  }
  layout.left_panel = *left;
  layout.tile = *tile;
  layout.total = *total;
  return layout;
}

}  // namespace nnalgebra::internal
