// The median filter of byte images: the entry, one driver per channel count
// (MedianFilterChannels<C>), the border pass (MedianFilterBorder<C>) and the
// interior.
//
// Histograms, one of 256 bins per channel, give the median of a window: the
// smallest value v whose count of samples at or below v reaches t =
// floor(n / 2) + 1. The counts at or below each value (the cumulative
// counts) are kept from one window to the next up to a valid length: after a
// median v it is v + 1, every sample that leaves or enters lowers it to the
// sample's value, and the next scan resumes there. That resumed scan is
// exact while t does not fall (every count below the valid length is then
// below t, as it was), so a window whose count falls (only under BO_VOID)
// scans again from value 0.
//
// The border pass slides its window along one row segment; the interior
// slides down each column. 3 x 3 and 5 x 5 windows take min/max networks in
// the interior instead (median_rows.h), with the same results.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "piximg/rank/median_rows.h"
#include "piximg/rank/rank_window.h"
#include "piximg/rank_filters.h"

namespace {

// Histograms and cumulative counts of C channels, and their valid lengths.
template <int C>
struct MedianScratch {
  std::vector<std::int32_t> histogram = std::vector<std::int32_t>(C * 256);
  std::vector<std::int32_t> cumulative = std::vector<std::int32_t>(C * 256);
  std::int32_t valid[C] = {};

  std::int32_t* Hist(int c) { return histogram.data() + 256 * c; }
  void Clear() { std::fill(histogram.begin(), histogram.end(), 0); }

  // The median of channel c for the rank t, resuming at the valid length.
  std::uint8_t Median(int c, std::int32_t t) {
    const std::int32_t* h = Hist(c);
    std::int32_t* cum = cumulative.data() + 256 * c;
    int v = valid[c];
    std::int32_t s = v > 0 ? cum[v - 1] : 0;
    while (v < 256 && s < t) {
      s += h[v];
      cum[v] = s;
      ++v;
    }
    valid[c] = v;
    return static_cast<std::uint8_t>(v - 1);
  }
  void Add(const std::uint8_t* p, int delta) {
    for (int c = 0; c < C; ++c) {
      Hist(c)[p[c]] += delta;
      if (p[c] < valid[c]) valid[c] = p[c];
    }
  }
};

// The pixels of row `row`, columns first .. last, from windows resolved by
// the border rule.
template <int C>
int MedianFilterBorder(PixImg& dst, const BorderRule& rule, int wing_x, int wing_y,
                       MedianScratch<C>& scratch, std::int64_t row, std::int64_t first, std::int64_t last) {
  if (first > last) return 0;
  const int window_rows = 2 * wing_y + 1;
  std::vector<const std::uint8_t*> rows(window_rows);
  std::vector<char> constant(window_rows);
  for (int k = 0; k < window_rows; ++k) {
    bool is_constant;
    rows[k] = rule.Row(row - wing_y + k, is_constant);
    constant[k] = is_constant;
  }
  scratch.Clear();
  std::int64_t n = 0;
  for (int k = 0; k < window_rows; ++k)
    for (std::int64_t j = first - wing_x; j <= first + wing_x; ++j)
      if (const std::uint8_t* p = rule.Pixel(rows[k], constant[k], j)) {
        scratch.Add(p, 1);
        ++n;
      }
  std::uint8_t* out = RowPtr(dst, row);
  std::int32_t rank = static_cast<std::int32_t>(n / 2 + 1);
  for (int c = 0; c < C; ++c) {
    scratch.valid[c] = 0;
    out[first * C + c] = scratch.Median(c, rank);
  }
  for (std::int64_t x = first + 1; x <= last; ++x) {
    for (int k = 0; k < window_rows; ++k) {
      if (const std::uint8_t* p = rule.Pixel(rows[k], constant[k], x - wing_x - 1)) {
        scratch.Add(p, -1);
        --n;
      }
      if (const std::uint8_t* p = rule.Pixel(rows[k], constant[k], x + wing_x)) {
        scratch.Add(p, 1);
        ++n;
      }
    }
    const std::int32_t t = static_cast<std::int32_t>(n / 2 + 1);
    if (t < rank)
      for (int c = 0; c < C; ++c) scratch.valid[c] = 0;
    rank = t;
    for (int c = 0; c < C; ++c) out[x * C + c] = scratch.Median(c, rank);
  }
  return 0;
}

// Columns [x_begin, x_end) of rows [y_begin, y_end), whose windows lie in
// readable memory of src: one histogram per channel slid down each column.
template <int C>
void MedianInterior(PixImg& dst, const PixImg& src, int wing_x, int wing_y, MedianScratch<C>& scratch,
                    std::int64_t x_begin, std::int64_t x_end, std::int64_t y_begin, std::int64_t y_end) {
  if (x_begin >= x_end || y_begin >= y_end) return;
  const std::int64_t span = (2 * static_cast<std::int64_t>(wing_x) + 1) * C;
  const std::int64_t n = (2 * static_cast<std::int64_t>(wing_x) + 1) * (2 * static_cast<std::int64_t>(wing_y) + 1);
  const std::int32_t rank = static_cast<std::int32_t>(n / 2 + 1);
  for (std::int64_t x = x_begin; x < x_end; ++x) {
    const std::int64_t left = (x - wing_x) * C;
    scratch.Clear();
    for (std::int64_t y = y_begin - wing_y; y <= y_begin + wing_y; ++y) {
      const std::uint8_t* p = RowPtr(src, y) + left;
      for (std::int64_t i = 0; i < span; i += C) scratch.Add(p + i, 1);
    }
    std::uint8_t* out = RowPtr(dst, y_begin) + x * C;
    for (int c = 0; c < C; ++c) {
      scratch.valid[c] = 0;
      out[c] = scratch.Median(c, rank);
    }
    for (std::int64_t y = y_begin + 1; y < y_end; ++y) {
      const std::uint8_t* leaving = RowPtr(src, y - wing_y - 1) + left;
      const std::uint8_t* entering = RowPtr(src, y + wing_y) + left;
      for (std::int64_t i = 0; i < span; i += C) {
        scratch.Add(leaving + i, -1);
        scratch.Add(entering + i, 1);
      }
      out = RowPtr(dst, y) + x * C;
      for (int c = 0; c < C; ++c) out[c] = scratch.Median(c, rank);
    }
  }
}

template <int C>
int MedianFilterChannels(PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                         const std::uint8_t* border_value) {
  const std::int64_t width = src.width, height = src.height;
  MedianScratch<C> scratch;
  std::int64_t x_begin = 0, x_end = width, y_begin = 0, y_end = height;
  if (border != BO_IGNORE) {
    std::vector<std::uint8_t> constant_row;
    if (border == BO_CONSTANT) {
      constant_row.resize(static_cast<std::size_t>(width) * C);
      for (std::size_t i = 0; i < constant_row.size(); ++i) constant_row[i] = border_value[i % C];
    }
    const BorderRule rule(src, border, constant_row.empty() ? nullptr : constant_row.data());
    for (std::int64_t y = 0; y < wing_y; ++y)
      if (const int rc = MedianFilterBorder<C>(dst, rule, wing_x, wing_y, scratch, y, 0, width - 1); rc < 0)
        return rc;
    for (std::int64_t y = height - wing_y; y < height; ++y)
      if (const int rc = MedianFilterBorder<C>(dst, rule, wing_x, wing_y, scratch, y, 0, width - 1); rc < 0)
        return rc;
    for (std::int64_t y = wing_y; y < height - wing_y; ++y) {
      if (const int rc = MedianFilterBorder<C>(dst, rule, wing_x, wing_y, scratch, y, 0, wing_x - 1); rc < 0)
        return rc;
      if (const int rc = MedianFilterBorder<C>(dst, rule, wing_x, wing_y, scratch, y, width - wing_x, width - 1);
          rc < 0)
        return rc;
    }
    x_begin = wing_x;
    x_end = width - wing_x;
    y_begin = wing_y;
    y_end = height - wing_y;
  }
  if (x_begin >= x_end || y_begin >= y_end) return 0;
  if (wing_x == wing_y && (wing_x == 1 || wing_x == 2)) {
    const int k = 2 * wing_x + 1;
    const std::int64_t begin = x_begin * C, end = x_end * C;
    std::vector<std::uint8_t> sorted(static_cast<std::size_t>(k * (end - begin + (k - 1) * C + 64)));
    const MedianRowKernels& kernels = MedianRows();
    (k == 3 ? kernels.median3 : kernels.median5)(RowPtr(dst, y_begin), dst.stride, RowPtr(src, y_begin),
                                                  src.stride, static_cast<int>(y_end - y_begin), begin, end,
                                                  C, sorted.data());
    return 0;
  }
  MedianInterior<C>(dst, src, wing_x, wing_y, scratch, x_begin, x_end, y_begin, y_end);
  return 0;
}

template <int... Cs>
int DriveByChannels(int channels, PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                    const std::uint8_t* border_value, std::integer_sequence<int, Cs...>) {
  int result = MR_NOT_IMPLEMENTED;
  ((channels == Cs + 1 ? (result = MedianFilterChannels<Cs + 1>(dst, src, wing_x, wing_y, border, border_value), 0)
                       : 0),
   ...);
  return result;
}

}  // namespace

int MedianFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                      const std::uint8_t* border_value) {
  piximg::ImageGuard holder;
  PixImg source{};
  const int ready = PrepareRankFilter({dst, src, wing_x, wing_y, border, border_value}, holder, source);
  if (ready <= 0) return ready;
  return DriveByChannels(dst->channels, *dst, source, wing_x, wing_y, border, border_value,
                         std::make_integer_sequence<int, 16>());
}
