// The median filter of byte images: the entry, one driver per channel count
// (MedianFilterChannels<C>), the border pass (MedianFilterBorder<C>) and the
// interior.
//
// Histograms, one of 256 bins per channel, give the median of a window: the
// smallest value m whose count of samples at or below m reaches t =
// floor(n / 2) + 1. Each channel keeps its last median and the number of
// samples below it; as samples leave and enter, that count is kept up, and
// the median then moves down while the count below it reaches t, and up
// while the count at or below it stays under t. The answer is exact for any
// change of the window, also when a void border lets the count fall, and the
// median usually moves by a few values only.
//
// The border pass slides its window along one row segment; the interior
// slides down each column. 3 x 3 and 5 x 5 windows take min/max networks
// instead (median_rows.h), with the same results: in the interior over the
// source rows, at the borders over rows and edge strips padded by the border
// rule (all but BO_VOID, whose windows vary in size and keep the histograms).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "piximg/rank/median_rows.h"
#include "piximg/rank/rank_window.h"
#include "piximg/rank_filters.h"

namespace {

// Histograms of C channels, with each channel's last median and the number
// of samples below it.
template <int C>
struct MedianScratch {
  std::vector<std::int32_t> histogram = std::vector<std::int32_t>(C * 256);
  int median[C] = {};
  std::int64_t below[C] = {};
  std::vector<const std::uint8_t*> rows;
  std::vector<char> constant;

  std::int32_t* Hist(int c) { return histogram.data() + 256 * c; }
  void Clear() {
    std::fill(histogram.begin(), histogram.end(), 0);
    std::fill(median, median + C, 0);
    std::fill(below, below + C, 0);
  }
  void Add(const std::uint8_t* p, int delta) {
    for (int c = 0; c < C; ++c) {
      Hist(c)[p[c]] += delta;
      // Without a branch: on noisy images the comparison is a coin toss.
      below[c] += delta * static_cast<int>(p[c] < median[c]);
    }
  }
  // The median of channel c for the rank t (255 for an empty window).
  std::uint8_t Median(int c, std::int64_t t) {
    const std::int32_t* h = Hist(c);
    int m = median[c];
    std::int64_t lt = below[c];
    while (lt >= t) lt -= h[--m];
    while (m < 255 && lt + h[m] < t) lt += h[m++];
    median[c] = m;
    below[c] = lt;
    return static_cast<std::uint8_t>(m);
  }
};

// The pixels of row `row`, columns first .. last, from windows resolved by
// the border rule.
template <int C>
int MedianFilterBorder(PixImg& dst, const BorderRule& rule, int wing_x, int wing_y,
                       MedianScratch<C>& scratch, std::int64_t row, std::int64_t first, std::int64_t last) {
  if (first > last) return 0;
  scratch.Clear();
  std::uint8_t* out = RowPtr(dst, row);
  SlideBorderWindow(
      rule, wing_x, wing_y, row, first, last, scratch.rows, scratch.constant,
      [&](const std::uint8_t* p, int sign) { scratch.Add(p, sign); },
      [&](std::int64_t x, std::int64_t n) {
        for (int c = 0; c < C; ++c) out[x * C + c] = scratch.Median(c, n / 2 + 1);
      });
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
  const std::int64_t rank = n / 2 + 1;
  std::int32_t* h[C];
  for (int c = 0; c < C; ++c) h[c] = scratch.Hist(c);
  // The medians and counts below them live in locals, which the histogram
  // stores cannot alias, so that they stay in registers.
  int median[C];
  std::int64_t below[C];
  for (std::int64_t x = x_begin; x < x_end; ++x) {
    const std::int64_t left = (x - wing_x) * C;
    std::fill(scratch.histogram.begin(), scratch.histogram.end(), 0);
    for (int c = 0; c < C; ++c) {
      median[c] = 0;
      below[c] = 0;
    }
    for (std::int64_t y = y_begin - wing_y; y <= y_begin + wing_y; ++y) {
      const std::uint8_t* p = RowPtr(src, y) + left;
      for (std::int64_t i = 0; i < span; i += C)
        for (int c = 0; c < C; ++c) ++h[c][p[i + c]];
    }
    for (std::int64_t y = y_begin;; ++y) {
      std::uint8_t* out = RowPtr(dst, y) + x * C;
      for (int c = 0; c < C; ++c) {
        int m = median[c];
        std::int64_t lt = below[c];
        while (lt >= rank) lt -= h[c][--m];
        while (m < 255 && lt + h[c][m] < rank) lt += h[c][m++];
        median[c] = m;
        below[c] = lt;
        out[c] = static_cast<std::uint8_t>(m);
      }
      if (y + 1 == y_end) break;
      const std::uint8_t* leaving = RowPtr(src, y - wing_y) + left;
      const std::uint8_t* entering = RowPtr(src, y + 1 + wing_y) + left;
      for (std::int64_t i = 0; i < span; i += C)
        for (int c = 0; c < C; ++c) {
          const int a = leaving[i + c], b = entering[i + c];
          --h[c][a];
          ++h[c][b];
          below[c] += static_cast<int>(b < median[c]) - static_cast<int>(a < median[c]);
        }
    }
  }
}

// 3 x 3 and 5 x 5 windows by the networks. Rows of the source serve the
// interior; under BO_IGNORE they serve every row (with their margins); under
// the folding and constant options the edge columns of the interior rows
// read strips of the columns around each edge, and the border rows padded
// rows, both made by the border rule.
int MedianByNetworks(PixImg& dst, const PixImg& src, int wing, int border, const BorderRule* rule,
                     bool interior_only) {
  const int k = 2 * wing + 1;
  const std::int64_t c = src.channels, width = src.width, height = src.height;
  const std::int64_t w = wing;
  const MedianRowKernels& kernels = MedianRows();
  const MedianRowFn kernel = k == 3 ? kernels.median3 : kernels.median5;
  const std::int64_t longest = width * c > 32 ? width * c : 32;
  std::vector<std::uint8_t> sorted(static_cast<std::size_t>(k * (longest + (k - 1) * c + 64)));
  const std::uint8_t* rows[5];
  const auto run = [&](std::uint8_t* out, std::int64_t n) {
    if (n > 0) kernel(out, rows, n, static_cast<int>(c), sorted.data());
  };
  if (border == BO_IGNORE) {
    for (std::int64_t y = 0; y < height; ++y) {
      for (int r = 0; r < k; ++r) rows[r] = RowPtr(src, y - w + r);
      run(RowPtr(dst, y), width * c);
    }
    return 0;
  }
  std::int64_t y = w;
  const std::int64_t middle = (width - 2 * w) * c;
  if (k == 3 && middle >= 32) {
    const std::uint8_t* four[4];
    for (; y + 1 < height - w; y += 2) {
      for (int r = 0; r < 4; ++r) four[r] = RowPtr(src, y - 1 + r) + c;
      kernels.median3_pair(RowPtr(dst, y) + c, RowPtr(dst, y + 1) + c, four, middle, static_cast<int>(c));
    }
  }
  for (; y < height - w; ++y) {
    for (int r = 0; r < k; ++r) rows[r] = RowPtr(src, y - w + r) + w * c;
    run(RowPtr(dst, y) + w * c, middle);
  }
  if (interior_only) return 0;
  // The strips reach far enough into the image for one whole vector step of
  // outputs: the edge pixels and some interior ones, which come out the same
  // as the interior pass makes them.
  std::int64_t edge = (32 + c - 1) / c;
  if (edge < w) edge = w;
  if (edge > width) edge = width;
  const std::int64_t strip = (edge + 2 * w) * c;
  std::vector<std::uint8_t> left(static_cast<std::size_t>(height * strip)), right(left.size());
  for (std::int64_t i = 0; i < height; ++i) {
    PadColumns(left.data() + i * strip, *rule, src, i, -w, edge + 2 * w);
    PadColumns(right.data() + i * strip, *rule, src, i, width - edge - w, edge + 2 * w);
  }
  for (std::int64_t y = w; y < height - w; ++y) {
    for (int r = 0; r < k; ++r) rows[r] = left.data() + (y - w + r) * strip + w * c;
    run(RowPtr(dst, y), edge * c);
    for (int r = 0; r < k; ++r) rows[r] = right.data() + (y - w + r) * strip + w * c;
    run(RowPtr(dst, y) + (width - edge) * c, edge * c);
  }
  PaddedRows padded(*rule, src, w, k);
  for (std::int64_t y = 0; y < height; ++y) {
    if (y == w && height - w > w) y = height - w;
    for (int r = 0; r < k; ++r) rows[r] = padded.Row(y - w + r);
    run(RowPtr(dst, y), width * c);
  }
  return 0;
}

template <int C>
int MedianFilterChannels(PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                         const std::uint8_t* border_value) {
  const std::int64_t width = src.width, height = src.height;
  const bool networks = wing_x == wing_y && (wing_x == 1 || wing_x == 2);
  std::vector<std::uint8_t> constant_row;
  if (border == BO_CONSTANT) {
    constant_row.resize(static_cast<std::size_t>(width) * C);
    for (std::size_t i = 0; i < constant_row.size(); ++i) constant_row[i] = border_value[i % C];
  }
  const BorderRule rule(src, border, constant_row.empty() ? nullptr : constant_row.data());
  if (networks && border != BO_VOID) return MedianByNetworks(dst, src, wing_x, border, &rule, false);

  MedianScratch<C> scratch;
  std::int64_t x_begin = 0, x_end = width, y_begin = 0, y_end = height;
  if (border != BO_IGNORE) {
    const auto segment = [&](std::int64_t y, std::int64_t first, std::int64_t last) {
      return MedianFilterBorder<C>(dst, rule, wing_x, wing_y, scratch, y, first, last);
    };
    if (const int rc = ForEachBorderSegment(width, height, wing_x, wing_y, segment); rc < 0) return rc;
    x_begin = wing_x;
    x_end = width - wing_x;
    y_begin = wing_y;
    y_end = height - wing_y;
  }
  if (networks) return MedianByNetworks(dst, src, wing_x, border, nullptr, true);
  MedianInterior<C>(dst, src, wing_x, wing_y, scratch, x_begin, x_end, y_begin, y_end);
  return 0;
}

// Every pixel the median of its window, also when the window is wider or
// taller than the image: then each row is one border segment (the rule
// resolves positions at any distance under BO_REPEAT and BO_VOID), or, under
// BO_IGNORE, the whole image is interior and its surroundings are read.
// The pixels of row `row`, columns first .. last, under BO_VOID with a 3 x 3
// window: each the median of the window's samples inside the image, picked
// from them directly (the many short segments of the two edge columns would
// each cost a fresh histogram).
template <int C>
void MedianVoidBorderBySelection(PixImg& dst, const PixImg& src, int wing, std::int64_t row,
                                 std::int64_t first, std::int64_t last) {
  std::uint8_t window[C][9];
  std::uint8_t* out = RowPtr(dst, row);
  const std::int64_t y0 = std::max<std::int64_t>(row - wing, 0);
  const std::int64_t y1 = std::min<std::int64_t>(row + wing, src.height - 1);
  for (std::int64_t x = first; x <= last; ++x) {
    const std::int64_t x0 = std::max<std::int64_t>(x - wing, 0);
    const std::int64_t x1 = std::min<std::int64_t>(x + wing, src.width - 1);
    int n = 0;
    for (std::int64_t y = y0; y <= y1; ++y) {
      const std::uint8_t* p = RowPtr(src, y);
      for (std::int64_t j = x0; j <= x1; ++j, ++n)
        for (int c = 0; c < C; ++c) window[c][n] = p[j * C + c];
    }
    for (int c = 0; c < C; ++c) {
      std::nth_element(window[c], window[c] + n / 2, window[c] + n);
      out[x * C + c] = window[c][n / 2];
    }
  }
}

template <int C>
int MedianFilterWindowsOf(PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                          const std::uint8_t* border_value) {
  const std::int64_t width = src.width, height = src.height;
  const bool fits = width >= 2 * static_cast<std::int64_t>(wing_x) && height >= 2 * static_cast<std::int64_t>(wing_y);
  if (fits && border == BO_VOID && wing_x == 1 && wing_y == 1) {
    const auto segment = [&](std::int64_t y, std::int64_t first, std::int64_t last) {
      MedianVoidBorderBySelection<C>(dst, src, wing_x, y, first, last);
      return 0;
    };
    ForEachBorderSegment(width, height, wing_x, wing_y, segment);
    return MedianByNetworks(dst, src, wing_x, border, nullptr, true);
  }
  if (fits) return MedianFilterChannels<C>(dst, src, wing_x, wing_y, border, border_value);
  MedianScratch<C> scratch;
  if (border == BO_IGNORE) {
    MedianInterior<C>(dst, src, wing_x, wing_y, scratch, 0, width, 0, height);
    return 0;
  }
  const BorderRule rule(src, border, nullptr);
  for (std::int64_t y = 0; y < height; ++y)
    if (const int rc = MedianFilterBorder<C>(dst, rule, wing_x, wing_y, scratch, y, 0, width - 1); rc < 0)
      return rc;
  return 0;
}

template <bool kWindows, int... Cs>
int DriveByChannels(int channels, PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                    const std::uint8_t* border_value, std::integer_sequence<int, Cs...>) {
  int result = MR_NOT_IMPLEMENTED;
  const auto run = [&](auto channel_count) {
    constexpr int C = decltype(channel_count)::value;
    if constexpr (kWindows)
      return MedianFilterWindowsOf<C>(dst, src, wing_x, wing_y, border, border_value);
    else
      return MedianFilterChannels<C>(dst, src, wing_x, wing_y, border, border_value);
  };
  ((channels == Cs + 1 ? (result = run(std::integral_constant<int, Cs + 1>{}), 0) : 0), ...);
  return result;
}

}  // namespace

int MedianFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                      const std::uint8_t* border_value) {
  piximg::ImageGuard holder;
  PixImg source{};
  const int ready = PrepareRankFilter({dst, src, wing_x, wing_y, border, border_value}, holder, source);
  if (ready <= 0) return ready;
  return DriveByChannels<false>(dst->channels, *dst, source, wing_x, wing_y, border, border_value,
                                std::make_integer_sequence<int, 16>());
}

int MedianFilterWindows(PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border) {
  return DriveByChannels<true>(dst.channels, dst, src, wing_x, wing_y, border, nullptr,
                               std::make_integer_sequence<int, 16>());
}
