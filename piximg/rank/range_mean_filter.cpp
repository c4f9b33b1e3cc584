// The range-mean filter of byte images: the entry, one driver per channel
// count (RangeMeanFilterChannels<C>), the border pass
// (RangeMeanFilterBorder<C>) and the interior.
//
// A histogram of 256 bins per channel holds the window; the output of a
// sample of value v is the mean of the bins v - e .. v + e (clipped to
// 0 .. 255) rounded half up, (2s + n) div (2n) for the band's count n and
// sum s, both 64-bit. The border pass slides its window along one row
// segment, the interior slides down each column.
//
// Windows of up to 255 samples go row by row through vector kernels
// instead (band_rows.h): every window sample compared with the band at once
// for a vector of centres. When the band is the whole range (e >= 255) every
// output is the window's rounded mean, computed from running box sums: column
// sums kept from row to row, summed across the window's columns, and divided
// exactly by multiplication. Under the folding and constant options both
// read rows padded by the border rule, so that the border needs no pass of
// its own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "piximg/copy.h"
#include "piximg/rank/band_rows.h"
#include "piximg/rank/rank_window.h"
#include "piximg/rank_filters.h"
#include "piximg/scale/area_groups.h"
#include "piximg/vector_rows.h"

namespace {

// e = trunc(float(r * 256) + 0.5), held to -1 .. 256 (every e below 0 gives
// the empty band, every e from 255 on the whole range); false for a NaN.
bool BandOf(float r, int& e) {
  if (std::isnan(r)) return false;
  const float scaled = r * 256.0f;
  const double d = static_cast<double>(scaled) + 0.5;
  e = d >= 256.0 ? 256 : d < -1.0 ? -1 : static_cast<int>(d);
  return true;
}

std::uint8_t RoundedMean(std::int64_t s, std::int64_t n) {
  return n == 0 ? 0 : static_cast<std::uint8_t>((2 * s + n) / (2 * n));
}

template <int C>
struct RangeScratch {
  std::vector<std::int32_t> histogram = std::vector<std::int32_t>(C * 256);
  std::int64_t total[C] = {};
  std::int64_t count = 0;
  std::vector<const std::uint8_t*> rows;
  std::vector<char> constant;

  std::int32_t* Hist(int c) { return histogram.data() + 256 * c; }
  void Clear() {
    std::fill(histogram.begin(), histogram.end(), 0);
    std::fill(total, total + C, 0);
    count = 0;
  }
  void Add(const std::uint8_t* p, int delta) {
    for (int c = 0; c < C; ++c) {
      Hist(c)[p[c]] += delta;
      total[c] += delta * p[c];
    }
    count += delta;
  }
  // The band mean of channel c around the value v.
  std::uint8_t Mean(int c, int v, int e) const {
    if (e >= 255) return RoundedMean(total[c], count);
    const int lo = std::max(v - e, 0), hi = std::min(v + e, 255);
    const std::int32_t* h = histogram.data() + 256 * c;
    std::int64_t n = 0, s = 0;
    for (int j = lo; j <= hi; ++j) {
      n += h[j];
      s += static_cast<std::int64_t>(j) * h[j];
    }
    return RoundedMean(s, n);
  }
};

template <int C>
int RangeMeanFilterBorder(PixImg& dst, const PixImg& src, const BorderRule& rule, int wing_x, int wing_y,
                          RangeScratch<C>& scratch, int e, std::int64_t row, std::int64_t first,
                          std::int64_t last) {
  if (first > last) return 0;
  scratch.Clear();
  const std::uint8_t* centre = RowPtr(src, row);
  std::uint8_t* out = RowPtr(dst, row);
  SlideBorderWindow(
      rule, wing_x, wing_y, row, first, last, scratch.rows, scratch.constant,
      [&](const std::uint8_t* p, int sign) { scratch.Add(p, sign); },
      [&](std::int64_t x, std::int64_t) {
        for (int c = 0; c < C; ++c) out[x * C + c] = scratch.Mean(c, centre[x * C + c], e);
      });
  return 0;
}

// Columns [x_begin, x_end) of rows [y_begin, y_end), windows in readable
// memory of src: one histogram per channel slid down each column.
template <int C>
void BandMeanInterior(PixImg& dst, const PixImg& src, int wing_x, int wing_y, RangeScratch<C>& scratch, int e,
                      std::int64_t x_begin, std::int64_t x_end, std::int64_t y_begin, std::int64_t y_end) {
  const std::int64_t span = (2 * static_cast<std::int64_t>(wing_x) + 1) * C;
  for (std::int64_t x = x_begin; x < x_end; ++x) {
    const std::int64_t left = (x - wing_x) * C;
    scratch.Clear();
    for (std::int64_t y = y_begin - wing_y; y <= y_begin + wing_y; ++y) {
      const std::uint8_t* p = RowPtr(src, y) + left;
      for (std::int64_t i = 0; i < span; i += C) scratch.Add(p + i, 1);
    }
    for (std::int64_t y = y_begin;; ++y) {
      const std::uint8_t* centre = RowPtr(src, y) + x * C;
      std::uint8_t* out = RowPtr(dst, y) + x * C;
      for (int c = 0; c < C; ++c) out[c] = scratch.Mean(c, centre[c], e);
      if (y + 1 == y_end) break;
      const std::uint8_t* leaving = RowPtr(src, y - wing_y) + left;
      const std::uint8_t* entering = RowPtr(src, y + 1 + wing_y) + left;
      for (std::int64_t i = 0; i < span; i += C) {
        scratch.Add(leaving + i, -1);
        scratch.Add(entering + i, 1);
      }
    }
  }
}

// The rounded box mean of columns [x_begin, x_end) of rows [y_begin,
// y_end); row_of(i) answers column 0 of window row i, readable wing_x pixels
// on either side. Column sums of the window's rows are kept from row to row
// and summed across the window's columns; windows of up to 256 samples keep
// 16-bit sums and divide through the shared row kernel, larger ones 64-bit
// sums.
template <typename RowOf>
void BoxMeans(PixImg& dst, RowOf&& row_of, std::int64_t channels, int wing_x, int wing_y, std::int64_t x_begin,
              std::int64_t x_end, std::int64_t y_begin, std::int64_t y_end) {
  const std::int64_t kx = 2 * static_cast<std::int64_t>(wing_x) + 1, ky = 2 * static_cast<std::int64_t>(wing_y) + 1;
  const std::int64_t n = kx * ky;
  const std::int64_t lo = (x_begin - wing_x) * channels;
  const std::int64_t columns = (x_end - x_begin + 2 * static_cast<std::int64_t>(wing_x)) * channels;
  const std::int64_t outputs = (x_end - x_begin) * channels;
  if (n <= 256) {
    const BandRowKernels& k = BandRows();
    const auto pack = VectorRows().pack_row_uint16_to_uint8;
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(columns)), row(static_cast<std::size_t>(outputs));
    for (std::int64_t y = y_begin - wing_y; y <= y_begin + wing_y; ++y) k.add_row(sums.data(), row_of(y) + lo, columns);
    for (std::int64_t y = y_begin;; ++y) {
      k.sum_columns(row.data(), sums.data(), outputs, static_cast<int>(kx), static_cast<int>(channels));
      pack(RowPtr(dst, y) + x_begin * channels, row.data(), static_cast<std::uint16_t>(n), static_cast<int>(outputs));
      if (y + 1 == y_end) break;
      const std::uint8_t* entering = row_of(y + 1 + wing_y) + lo;
      k.slide_rows(sums.data(), entering, row_of(y - wing_y) + lo, columns);
    }
    return;
  }
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(columns));
  for (std::int64_t y = y_begin - wing_y; y <= y_begin + wing_y; ++y) {
    const std::uint8_t* in = row_of(y) + lo;
    for (std::int64_t i = 0; i < columns; ++i) sums[i] += in[i];
  }
  const ByteMeanDivider divide(static_cast<std::uint64_t>(n));
  for (std::int64_t y = y_begin;; ++y) {
    std::uint8_t* out = RowPtr(dst, y) + x_begin * channels;
    for (std::int64_t c = 0; c < channels; ++c) {
      std::uint64_t s = 0;
      for (std::int64_t k = 0; k < kx; ++k) s += sums[c + k * channels];
      for (std::int64_t i = c;; i += channels) {
        out[i] = static_cast<std::uint8_t>(divide(s));
        if (i + channels >= outputs) break;
        s += sums[i + kx * channels] - sums[i];
      }
    }
    if (y + 1 == y_end) break;
    const std::uint8_t* entering = row_of(y + 1 + wing_y) + lo;
    const std::uint8_t* leaving = row_of(y - wing_y) + lo;
    for (std::int64_t i = 0; i < columns; ++i) sums[i] += static_cast<std::uint64_t>(entering[i]) - leaving[i];
  }
}

// The band means of windows of up to 255 samples, row by row through the
// vector kernel; rows as for BoxMeans.
template <typename RowOf>
void BandMeansByRows(PixImg& dst, const PixImg& src, RowOf&& row_of, int wing_x, int wing_y, int e,
                     std::int64_t x_begin, std::int64_t x_end, std::int64_t y_begin, std::int64_t y_end) {
  const std::int64_t channels = src.channels;
  const int kx = 2 * wing_x + 1, ky = 2 * wing_y + 1;
  const std::int64_t lo = (x_begin - wing_x) * channels;
  const BandRowKernels& k = BandRows();
  std::vector<const std::uint8_t*> rows(ky);
  for (std::int64_t y = y_begin; y < y_end; ++y) {
    for (int r = 0; r < ky; ++r) rows[r] = row_of(y - wing_y + r) + lo;
    k.band_means(RowPtr(dst, y) + x_begin * channels, rows.data(), ky, kx, RowPtr(src, y) + x_begin * channels,
                 (x_end - x_begin) * channels, static_cast<int>(channels), e);
  }
}

template <int C>
int RangeMeanFilterChannels(PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                            const std::uint8_t* border_value, int e) {
  const std::int64_t width = src.width, height = src.height;
  // Only the centre's own value is in its band.
  if (e == 0) return CopyImageRows8(dst, src);
  // An empty band: every output is 0.
  if (e < 0) {
    for (std::int64_t y = 0; y < height; ++y) std::memset(RowPtr(dst, y), 0, static_cast<std::size_t>(width * C));
    return 0;
  }
  const std::int64_t kx = 2 * static_cast<std::int64_t>(wing_x) + 1, ky = 2 * static_cast<std::int64_t>(wing_y) + 1;
  const bool whole_band = e >= 255;
  const bool by_rows = whole_band || kx * ky <= 255;
  std::vector<std::uint8_t> constant_row;
  if (border == BO_CONSTANT) {
    constant_row.resize(static_cast<std::size_t>(width) * C);
    for (std::size_t i = 0; i < constant_row.size(); ++i) constant_row[i] = border_value[i % C];
  }
  const BorderRule rule(src, border, constant_row.empty() ? nullptr : constant_row.data());

  // Full windows everywhere: every row through rows padded by the border
  // rule, which a ring keeps while the window passes.
  if (by_rows && border != BO_IGNORE && border != BO_VOID && kx <= 65 && ky <= 65) {
    PaddedRows padded(rule, src, wing_x, static_cast<int>(ky + 1));
    const auto row_of = [&padded](std::int64_t i) { return padded.Row(i); };
    if (whole_band) BoxMeans(dst, row_of, C, wing_x, wing_y, 0, width, 0, height);
    else BandMeansByRows(dst, src, row_of, wing_x, wing_y, e, 0, width, 0, height);
    return 0;
  }

  RangeScratch<C> scratch;
  std::int64_t x_begin = 0, x_end = width, y_begin = 0, y_end = height;
  if (border != BO_IGNORE) {
    const auto segment = [&](std::int64_t y, std::int64_t first, std::int64_t last) {
      return RangeMeanFilterBorder<C>(dst, src, rule, wing_x, wing_y, scratch, e, y, first, last);
    };
    if (const int rc = ForEachBorderSegment(width, height, wing_x, wing_y, segment); rc < 0) return rc;
    x_begin = wing_x;
    x_end = width - wing_x;
    y_begin = wing_y;
    y_end = height - wing_y;
  }
  if (x_begin >= x_end || y_begin >= y_end) return 0;
  const auto row_of = [&src](std::int64_t i) { return RowPtr(src, i); };
  if (whole_band) BoxMeans(dst, row_of, C, wing_x, wing_y, x_begin, x_end, y_begin, y_end);
  else if (by_rows) BandMeansByRows(dst, src, row_of, wing_x, wing_y, e, x_begin, x_end, y_begin, y_end);
  else BandMeanInterior<C>(dst, src, wing_x, wing_y, scratch, e, x_begin, x_end, y_begin, y_end);
  return 0;
}

template <int... Cs>
int DriveByChannels(int channels, PixImg& dst, const PixImg& src, int wing_x, int wing_y, int border,
                    const std::uint8_t* border_value, int e, std::integer_sequence<int, Cs...>) {
  int result = MR_NOT_IMPLEMENTED;
  ((channels == Cs + 1
        ? (result = RangeMeanFilterChannels<Cs + 1>(dst, src, wing_x, wing_y, border, border_value, e), 0)
        : 0),
   ...);
  return result;
}

}  // namespace

int RangeMeanFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                         const std::uint8_t* border_value, float r) {
  int e = 0;
  if (!BandOf(r, e)) return MR_BAD_ARGS;
  piximg::ImageGuard holder;
  PixImg source{};
  const int ready = PrepareRankFilter({dst, src, wing_x, wing_y, border, border_value}, holder, source);
  if (ready <= 0) return ready;
  return DriveByChannels(dst->channels, *dst, source, wing_x, wing_y, border, border_value, e,
                         std::make_integer_sequence<int, 16>());
}
