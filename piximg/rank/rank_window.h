#pragma once
// What the two local-histogram filters share: the checks and source
// preparation of their entries, and the border rule by which their border
// passes resolve window positions outside the image.

#include <cstdint>
#include <climits>
#include <cstring>
#include <vector>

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

// The median engine of MedianFilterImage without that entry's rule for
// small images: every pixel of dst becomes the median of its window under
// BO_REPEAT, BO_VOID or BO_IGNORE, whatever the wings (a window wider or
// taller than the image is clamped, clipped or read from the memory around
// src), with the same results as MedianFilterImage wherever that filters.
// dst and src: uint8 of one size and 1 to 16 channels, sharing no memory;
// under BO_IGNORE src's margins are readable. 0, or -3 for another channel
// count; std::bad_alloc passes through with dst partly written.
int MedianFilterWindows(PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border);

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

// Calls segment(y, first, last) for the pixels whose windows leave the
// image: the first and last wing_y rows whole, then the first and last
// wing_x pixels of every row between. The first negative answer ends the
// walk and is returned; 0 otherwise.
template <typename Segment>
int ForEachBorderSegment(std::int64_t width, std::int64_t height, int wing_x, int wing_y, Segment&& segment) {
  for (std::int64_t y = 0; y < wing_y; ++y)
    if (const int rc = segment(y, 0, width - 1); rc < 0) return rc;
  for (std::int64_t y = height - wing_y; y < height; ++y)
    if (const int rc = segment(y, 0, width - 1); rc < 0) return rc;
  for (std::int64_t y = wing_y; y < height - wing_y; ++y) {
    if (const int rc = segment(y, 0, wing_x - 1); rc < 0) return rc;
    if (const int rc = segment(y, width - wing_x, width - 1); rc < 0) return rc;
  }
  return 0;
}

// Slides the window of (2 wing_x + 1) x (2 wing_y + 1) pixels, resolved by
// the rule, along columns first .. last of row `row`: add(p, 1) takes a
// pixel into the window and add(p, -1) drops one; emit(x, n) then writes
// pixel x from the window's n pixels. rows and constant are the caller's
// scratch for the window rows.
template <typename Add, typename Emit>
void SlideBorderWindow(const BorderRule& rule, int wing_x, int wing_y, std::int64_t row, std::int64_t first,
                       std::int64_t last, std::vector<const std::uint8_t*>& rows, std::vector<char>& constant,
                       Add&& add, Emit&& emit) {
  if (first > last) return;
  const int window_rows = 2 * wing_y + 1;
  rows.resize(window_rows);
  constant.resize(window_rows);
  for (int k = 0; k < window_rows; ++k) {
    bool is_constant;
    rows[k] = rule.Row(row - wing_y + k, is_constant);
    constant[k] = is_constant;
  }
  std::int64_t n = 0;
  for (int k = 0; k < window_rows; ++k)
    for (std::int64_t j = first - wing_x; j <= first + wing_x; ++j)
      if (const std::uint8_t* p = rule.Pixel(rows[k], constant[k], j)) {
        add(p, 1);
        ++n;
      }
  for (std::int64_t x = first;; ++x) {
    emit(x, n);
    if (x == last) break;
    for (int k = 0; k < window_rows; ++k) {
      if (const std::uint8_t* p = rule.Pixel(rows[k], constant[k], x - wing_x)) {
        add(p, -1);
        --n;
      }
      if (const std::uint8_t* p = rule.Pixel(rows[k], constant[k], x + 1 + wing_x)) {
        add(p, 1);
        ++n;
      }
    }
  }
}

// Pixels of columns first .. first + count - 1 of window row i, resolved by
// the rule, packed into out. The rule must supply every position (any
// option but BO_VOID).
inline void PadColumns(std::uint8_t* out, const BorderRule& rule, const PixImg& src, std::int64_t i,
                       std::int64_t first, std::int64_t count) {
  const std::int64_t c = src.channels;
  bool constant;
  const std::uint8_t* row = rule.Row(i, constant);
  std::int64_t j = first;
  const std::int64_t end = first + count;
  for (; j < end && j < 0; ++j) std::memcpy(out + (j - first) * c, rule.Pixel(row, constant, j), c);
  const std::int64_t inside_end = end < src.width ? end : src.width;
  if (j < inside_end) {
    if (constant) {
      for (; j < inside_end; ++j) std::memcpy(out + (j - first) * c, row, c);
    } else {
      std::memcpy(out + (j - first) * c, row + j * c, static_cast<std::size_t>((inside_end - j) * c));
      j = inside_end;
    }
  }
  for (; j < end; ++j) std::memcpy(out + (j - first) * c, rule.Pixel(row, constant, j), c);
}

// Window rows padded by `margin` pixels on both sides, made on demand from
// the rule and kept in a ring of `capacity` rows: Row(i) points at column 0
// of row i, readable from column -margin to width + margin - 1. A row stays
// valid until capacity more rows have been asked for.
class PaddedRows {
 public:
  PaddedRows(const BorderRule& rule, const PixImg& src, std::int64_t margin, int capacity)
      : rule_(rule),
        src_(src),
        margin_(margin),
        pitch_((src.width + 2 * margin) * src.channels),
        held_(capacity, INT64_MIN),
        storage_(static_cast<std::size_t>(pitch_ * capacity)) {}

  const std::uint8_t* Row(std::int64_t i) {
    const std::int64_t capacity = static_cast<std::int64_t>(held_.size());
    const std::size_t slot = static_cast<std::size_t>(((i % capacity) + capacity) % capacity);
    std::uint8_t* at = storage_.data() + slot * pitch_;
    if (held_[slot] != i) {
      PadColumns(at, rule_, src_, i, -margin_, src_.width + 2 * margin_);
      held_[slot] = i;
    }
    return at + margin_ * src_.channels;
  }

 private:
  const BorderRule& rule_;
  const PixImg& src_;
  std::int64_t margin_;
  std::int64_t pitch_;
  std::vector<std::int64_t> held_;
  std::vector<std::uint8_t> storage_;
};
