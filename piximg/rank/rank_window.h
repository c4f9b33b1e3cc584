#pragma once
// What the two local-histogram filters share: the checks and source
// preparation of their entries, and the border rule by which their border
// passes resolve window positions outside the image.

#include <cstdint>

#include "piximg/border_index.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"

struct RankFilterCall {
  PixImg* dst;
  const PixImg* src;
  int wing_x;
  int wing_y;
  int border;
  const std::uint8_t* border_value;
};

// The entry's checks, in order: null records -1; formats that differ -1; a
// type other than TYP_UINT8 -1; a negative wing -1; a border option outside
// 0..5 -1; BO_CONSTANT without a value -1; channels outside 1..16 -3 (before
// any copy is made); records without consistent pixels -1; a partial overlap
// of dst and src -1; for BO_IGNORE, a margin outside src's pixel block -1.
// An image too small for the window (or both wings 0) is copied here and
// the answer is 0. Otherwise `source` becomes the image the driver reads,
// never sharing memory with dst (for an in-place call a copy held by
// `holder`, with the margin of BO_IGNORE copied too), and the answer is 1;
// -2 when that copy cannot be had.
int PrepareRankFilter(const RankFilterCall& call, piximg::ImageGuard& holder, PixImg& source);

// Where window positions read. Row and column indices inside the image stand
// for themselves; outside, BO_REPEAT, BO_CYCLIC and BO_SYMMETRIC fold them
// into the image, BO_CONSTANT reads the constant row (width pixels that all
// equal the border value), BO_VOID reads nothing. Indices are 64-bit: a
// window may reach up to half an extent past the edge.
class BorderRule {
 public:
  BorderRule(const PixImg& src, int border, const std::uint8_t* constant_row)
      : src_(src), border_(border), constant_(constant_row) {}

  // Window row i: its first byte, or null when it supplies nothing;
  // `constant` tells that it is the constant row.
  const std::uint8_t* Row(std::int64_t i, bool& constant) const {
    constant = false;
    if (i >= 0 && i < src_.height) return RowPtr(src_, i);
    if (border_ == BO_CONSTANT) {
      constant = constant_ != nullptr;
      return constant_;
    }
    if (border_ == BO_VOID) return nullptr;
    return RowPtr(src_, Fold(i, src_.height));
  }

  // The pixel at column j of a window row (as Row gave it), or null.
  const std::uint8_t* Pixel(const std::uint8_t* row, bool constant, std::int64_t j) const {
    if (row == nullptr) return nullptr;
    if (constant) return constant_;
    if (j >= 0 && j < src_.width) return row + j * src_.channels;
    if (border_ == BO_CONSTANT) return constant_;
    if (border_ == BO_VOID) return nullptr;
    return row + Fold(j, src_.width) * src_.channels;
  }

 private:
  // Index i, within half an extent n past the edges, folded by the option's
  // index rule. Indices from n on are first moved down by one period (n for
  // the cyclic rule, 2n for the mirror), which keeps them in 32 bits.
  std::int64_t Fold(std::int64_t i, int n) const {
    switch (border_) {
      case BO_REPEAT: return i < 0 ? 0 : n - 1;
      case BO_CYCLIC: return WrapBorderIndex(static_cast<int>(i >= n ? i - n : i), n);
      default: return ReflectBorderIndex(static_cast<int>(i >= n ? i - 2 * static_cast<std::int64_t>(n) : i), n);
    }
  }

  const PixImg& src_;
  int border_;
  const std::uint8_t* constant_;
};
