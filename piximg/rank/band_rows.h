#pragma once
// Row kernels of the range-mean filter for windows of up to 256 samples
// (counts and sums then fit 8 and 16 bits). Byte positions stand for
// samples, as in the median's networks: the window of the sample at byte p
// holds the bytes p + c * step (c = 0 .. kx - 1, step = the channel count)
// of every window row, so each channel is filtered by itself.
//
// Every form gives the same bytes.

#include <cstdint>

struct BandRowKernels {
  // sums[i] += row[i]
  void (*add_row)(std::uint16_t* sums, const std::uint8_t* row, std::int64_t n);
  // sums[i] += entering[i] - leaving[i]
  void (*slide_rows)(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                     std::int64_t n);
  // out[p] = sum of sums[p + c * step], c < kx (a window's column sums)
  void (*sum_columns)(std::uint16_t* out, const std::uint16_t* sums, std::int64_t n, int kx, int step);
  // out[p] = the rounded mean, (2s + m) div 2m, of the m samples rows[r][p +
  // c * step] (r < ky, c < kx) within e of centre[p]; 0 <= e <= 254, at most
  // 255 samples a window.
  void (*band_means)(std::uint8_t* out, const std::uint8_t* const* rows, int ky, int kx,
                     const std::uint8_t* centre, std::int64_t n, int step, int e);
};

// 256-bit forms; only after piximg::CpuHasAvx2() returned true.
extern const BandRowKernels kBandRowsAvx2;
namespace piximg_sse {
extern const BandRowKernels kBandRows;
}  // namespace piximg_sse

// The kernels for this processor.
const BandRowKernels& BandRows();
